// Benchmark of a build's reading of a list of 200000 names through the
// one list reader: all ASCII, and with every 20th name in UTF-8.
#include <benchmark/benchmark.h>

#include <string>

#include "names/cp437.h"
#include "names/list_reader.h"
#include "pool/records.h"
#include "tests/unit/string_source.h"

namespace {

std::string list(std::size_t lines, bool utf8) {
  std::string t;
  for (std::size_t i = 0; i < lines; ++i)
    t += (utf8 && i % 20 == 0 ? "Mu\xcc\x88ller" : "Name") + std::to_string(i) +
         "\r\n";
  return t;
}

// Arg: with UTF-8.
void BM_Read(benchmark::State& state) {
  const std::string file = list(200000, state.range(0) != 0);
  for (auto _ : state) {
    names::StringSource src(file);
    names::ListReader in(src);
    std::size_t n = 0;
    names::ListLine line;
    while (in.next(line)) n += line.lines ? line.lines : line.last;
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_Read)
    ->Name("read/cp437")
    ->ArgNames({"utf8"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
