#include "editor/sorter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace {

std::vector<std::string> sorted_once(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

// Entries with repeats, within a run and across runs; bytes above 127
// sort after ASCII.
std::vector<std::string> names(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> v;
  for (std::size_t i = 0; i < n; ++i) {
    std::string s(1 + rng() % 12, 'a');
    for (char& c : s) c = static_cast<char>("abcAB\x82\xa4z"[rng() % 8]);
    v.push_back(s + "\n");
  }
  return v;
}

struct SortCase {
  const char* name;
  std::size_t entries;
  std::size_t run_bytes;  // small ones make many runs
};

class EntrySorterTest : public ::testing::TestWithParam<SortCase> {};

// The files this process holds open, where the system tells (Linux's
// /proc); -1 elsewhere. A run written out is one scratch file held open.
// A Windows program has no /proc of its own: under Wine it would see the
// host's, whose count of descriptors Wine opens and closes as it likes.
long open_files() {
#ifdef _WIN32
  return -1;
#endif
  std::error_code err;
  std::filesystem::directory_iterator it("/proc/self/fd", err);
  if (err) return -1;
  long n = 0;
  for (; it != std::filesystem::directory_iterator(); it.increment(err)) ++n;
  return n;
}

TEST_P(EntrySorterTest, ByteOrderOnceEach) {
  const SortCase& c = GetParam();
  std::vector<std::string> in = names(c.entries, 7);
  const long files_before = open_files();
  editor::EntrySorter sorter(c.run_bytes);
  for (const std::string& e : in) ASSERT_EQ(sorter.add(e), 0);
  ASSERT_EQ(sorter.finish(), 0);
  const long runs = open_files() - files_before;
  std::vector<std::string> out;
  std::string_view e;
  while (sorter.next(e)) out.emplace_back(e);
  EXPECT_EQ(sorter.error(), 0);
  std::vector<std::string> want = sorted_once(in);
  EXPECT_EQ(out, want);
  EXPECT_EQ(sorter.repeats(), in.size() - want.size());
  if (c.run_bytes < 1000 && c.entries > 100 && files_before >= 0) {
    EXPECT_GT(runs, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, EntrySorterTest,
                         ::testing::Values(SortCase{"Nothing", 0, 1 << 20},
                                           SortCase{"One", 1, 1 << 20},
                                           SortCase{"InMemory", 5000, 1 << 20},
                                           SortCase{"ManyRuns", 5000, 200},
                                           SortCase{"RunOfOne", 300, 1}),
                         [](const auto& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
