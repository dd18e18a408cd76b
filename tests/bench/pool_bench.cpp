// Benchmarks of the build's ordering and write pass on the sizes of a
// real build: 14808 and 14900 draws from lists of 8849 and 197000 names.
// The program's main for all benchmarks.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "names/list_reader.h"
#include "pool/draws.h"
#include "pool/progress.h"
#include "pool/random.h"
#include "pool/records.h"
#include "reference/order_exchange.h"
#include "tests/unit/string_source.h"

namespace {

// The fixed seed gives the same draws on every call with the same arguments, so runs and both
// sorts work on equal input.
std::vector<std::uint16_t> draws(std::uint16_t maxnum, std::size_t n) {
  pool::Random rng;
  rng.seed(1234);
  std::vector<std::uint16_t> e(n);
  pool::draw(rng, maxnum, e.data(), n);
  return e;
}

// Lines are distinct and end in CR LF, but stand in counting order, not byte order: Name10 comes
// after Name9.
std::string names_file(std::size_t lines) {
  std::string t;
  for (std::size_t i = 0; i < lines; ++i)
    t += "Name" + std::to_string(i) + "\r\n";
  return t;
}

// Wrapped to fit the signature BM_Order takes; both wrappers pass the same kind of progress
// callback, so its cost falls on both sorts.
void counting(std::uint16_t* e, std::size_t n) {
  pool::order_draws(e, n, [](std::size_t i) { benchmark::DoNotOptimize(i); });
}
void exchange(std::uint16_t* e, std::size_t n) {
  reference::order_exchange(e, n,
                            [](std::size_t i) { benchmark::DoNotOptimize(i); });
}

template <void (*Order)(std::uint16_t*, std::size_t)>
void BM_Order(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<std::uint16_t> start = draws(8849, n);
  for (auto _ : state) {
    // The sort works in place, so each iteration needs a fresh copy; without it, all but the first
    // would sort ordered input. The copy is timed too, equally for both sorts.
    std::vector<std::uint16_t> e = start;
    Order(e.data(), n);
    benchmark::DoNotOptimize(e.data());
  }
}
BENCHMARK(BM_Order<counting>)
    ->Name("order/counting")
    ->Arg(14808)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Order<exchange>)
    ->Name("order/exchange")
    ->Arg(14808)
    ->Unit(benchmark::kMillisecond);

// One progress line per position of the last-name table: with integers,
// and with printf's float conversion as before.
void BM_ProgressInteger(benchmark::State& state) {
  char line[pool::kProgressMax];
  for (auto _ : state)
    for (std::size_t i = 0; i < 14900; ++i) {
      benchmark::DoNotOptimize(pool::format_progress(line, i, 14900));
      // Makes the compiler take the buffer as read, so the bytes written to line can't be dropped
      // as unused.
      benchmark::ClobberMemory();
    }
  state.SetItemsProcessed(state.iterations() * 14900);
}
BENCHMARK(BM_ProgressInteger)
    ->Name("progress/integer")
    ->Unit(benchmark::kMicrosecond);

void BM_ProgressPrintf(benchmark::State& state) {
  // Room to spare: the last position, 14899, gives 99.99, so the text is 16 characters and a NUL.
  char line[64];
  for (auto _ : state)
    for (std::size_t i = 0; i < 14900; ++i) {
      benchmark::DoNotOptimize(
          std::snprintf(line, sizeof line, "\r%0.2f%% complete",
                        static_cast<double>(i) * 100 / 14900.0));
      benchmark::ClobberMemory();
    }
  state.SetItemsProcessed(state.iterations() * 14900);
}
BENCHMARK(BM_ProgressPrintf)
    ->Name("progress/printf")
    ->Unit(benchmark::kMicrosecond);

// The reading pass that counts a list's names.
void BM_Count(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  const std::string file = names_file(lines);
  for (auto _ : state) {
    // Reading uses up the source, so each iteration starts with a new source and reader over the
    // same text.
    names::StringSource src(file);
    names::ListReader in(src);
    benchmark::DoNotOptimize(
        pool::count_names(in, names::List::last, [](const char*) {}));
  }
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(lines));
}
BENCHMARK(BM_Count)
    ->Name("count/lines")
    ->Arg(197000)
    ->Unit(benchmark::kMillisecond);

void BM_WritePass(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  const std::string file = names_file(lines);
  // The cap keeps the limit within 16 bits: 8849 stays as it is and 197000 becomes 65500, where a
  // plain conversion would wrap to 392.
  const std::uint16_t maxnum = lines > 65500 ? 65500 : lines;
  std::vector<std::uint16_t> e = draws(maxnum, 14900);
  // Ordered once before the loop, so that the sort stays out of the measured time.
  pool::order_draws(e.data(), e.size(), [](std::size_t) {});
  std::string table;
  for (auto _ : state) {
    names::StringSource src(file);
    names::ListReader in(src);
    pool::write_pass(in, e.data(), e.size(), 14, table);
    benchmark::DoNotOptimize(table.data());
  }
  // The rate is in lines of the list, not in the 14900 draws.
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(lines));
}
BENCHMARK(BM_WritePass)
    ->Name("write_pass/lines")
    ->Arg(8849)
    ->Arg(197000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// The main defined here takes the library's flags; --benchmark_filter selects by the names given
// above, such as order/counting.
BENCHMARK_MAIN();
