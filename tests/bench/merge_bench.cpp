// Benchmark of the merge of typed names into lists of various sizes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "editor/entry.h"
#include "names/list_reader.h"
#include "names/merge.h"
#include "tests/unit/string_source.h"

namespace {

void BM_Merge(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  std::string file;
  // The numbers have no leading zeros, so the list isn't in byte order: Name10 follows Name9.
  for (std::size_t i = 0; i < lines; ++i)
    file += "Name" + std::to_string(i) + "\r\n";
  std::vector<std::string> entries;
  for (const char* n : {"aaron", "name5", "name77", "zed"})
    entries.push_back(
        editor::normalise(n, names::Encoding::cp437, names::Encoding::cp437));
  // Done once before the timed loop, so neither normalising nor ordering the entries is measured.
  editor::order_entries(entries, [] {});
  // Adds up the length of the merged output and drops the text, which keeps file writes out of the
  // timing.
  struct Count {
    std::size_t bytes = 0;
    bool write_line(std::string_view l) { return write(l); }
    bool write_raw(std::string_view t) { return write(t); }
    bool write(std::string_view t) {
      bytes += t.size();
      return true;
    }
  };
  for (auto _ : state) {
    // Made anew in each pass, so that each merge starts at the list's first line.
    names::StringSource src(file);
    names::ListReader in(src);
    Count sink;
    names::TableEntries from(entries);
    names::merge_entries(&in, from, sink, [] {});
    benchmark::DoNotOptimize(sink.bytes);
  }
  // Counts the bytes of the old list, not those that reach the sink.
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * file.size()));
  // Per line of the old list.
  state.SetItemsProcessed(
      static_cast<std::int64_t>(state.iterations() * lines));
}
BENCHMARK(BM_Merge)
    ->Name("merge/lines")
    ->Arg(1000)
    ->Arg(65000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
