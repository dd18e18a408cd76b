// Benchmark of a build's reading of a list of 200000 names, as it is and
// through Cp437Source: all ASCII, and with every 20th name in UTF-8.
#include <benchmark/benchmark.h>

#include <string>

#include "names/cp437.h"
#include "names/dostext.h"
#include "pool/records.h"

namespace {

std::string list(std::size_t lines, bool utf8) {
  std::string t;
  for (std::size_t i = 0; i < lines; ++i)
    t += (utf8 && i % 20 == 0 ? "Mu\xcc\x88ller" : "Name") + std::to_string(i) +
         "\r\n";
  return t;
}

// Arg 0: the list as it is; 1: through Cp437Source. Arg 2: with UTF-8.
void BM_Read(benchmark::State& state) {
  const std::string file = list(200000, state.range(1) != 0);
  for (auto _ : state) {
    names::StringSource src(file);
    names::Cp437Source conv(src);
    names::ByteSource& from =
        state.range(0) ? static_cast<names::ByteSource&>(conv) : src;
    names::DosReader in(from);
    std::size_t n = 0;
    while (in.skip_piece(pool::kPieceChars)) ++n;
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_Read)
    ->Name("read/cp437")
    ->ArgNames({"conv", "utf8"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
