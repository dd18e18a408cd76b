#include "editor/merge.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "editor/entry.h"

namespace {

const std::string M(editor::kMarker);

struct MergeCase {
  const char* name;
  std::optional<std::string> old;    // the old file's bytes; none: no file
  std::vector<std::string> entries;  // the ordered table, markers included
  std::string want;                  // the new file, before CR LF
  int duplicates;
};

void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class MergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeTest, MergesOldLinesAndEntries) {
  const MergeCase& c = GetParam();
  std::string out;
  int duplicates = 0;
  const std::string old = c.old.value_or("");
  names::StringSource src(old);
  names::DosReader in(src);
  bool ok = editor::merge(
      c.old ? &in : nullptr, c.entries,
      [&](std::string_view line) {
        EXPECT_EQ(line.back(), '\n');
        out += line;
        return true;
      },
      [&] { ++duplicates; });
  EXPECT_TRUE(ok);
  EXPECT_EQ(out, c.want);
  EXPECT_EQ(duplicates, c.duplicates);
}

const std::string k80(80, 'K');
const std::string k80b = std::string(59, 'K') + "Z" + std::string(20, 'K');

INSTANTIATE_TEST_SUITE_P(
    Merge, MergeTest,
    ::testing::Values(
        MergeCase{"inserts_and_drops_equal",
                  "Adams\r\nBaker\r\nCole\r\n",
                  {"Baker\n", "Bell\n"},
                  "Adams\nBaker\nBell\nCole\n",
                  1},
        MergeCase{"larger_entries_appended",
                  "Adams\nBaker\n",
                  {"Young\n", "Zane\n"},
                  "Adams\nBaker\nYoung\nZane\n",
                  0},
        MergeCase{
            "no_old_file", std::nullopt, {"Al\n", "Bo\n", M, M}, "Al\nBo\n", 0},
        MergeCase{"no_entries_rewrites_old",
                  "Adams\nBaker\r\n",
                  {},
                  "Adams\nBaker\n",
                  0},
        MergeCase{"markers_skipped_mid_merge",
                  "Adams\nZed\n",
                  {"Bo\n", M, M},
                  "Adams\nBo\nZed\n",
                  0},
        // An unsorted old file keeps its order; an entry goes before the
        // first larger line met, and a repeat is caught only when it meets
        // its equal line at that moment.
        MergeCase{"unsorted_old_file",
                  "Cole\nAdams\nBaker\n",
                  {"Adams\n", "Bell\n"},
                  "Adams\nBell\nCole\nAdams\nBaker\n",
                  0},
        // Old lines are compared whole: no entry lands inside a long line.
        MergeCase{"long_old_line_stays_whole",
                  k80 + "\n" + k80b + "\n",
                  {std::string(59, 'K') + "L\n"},
                  k80 + "\n" + std::string(59, 'K') + "L\n" + k80b + "\n",
                  0},
        MergeCase{"final_line_without_lf_merged",
                  "Adams\nCole",
                  {"Baker\n", "Cole\n", "Dean\n"},
                  "Adams\nBaker\nCole\nDean\n",
                  1},
        MergeCase{"old_bytes_kept",
                  std::string("A\0b\n\xe9t\xe9\n", 8),
                  {"Bo\n"},
                  std::string("A\0b\nBo\n\xe9t\xe9\n", 11),
                  0},
        MergeCase{"ctrl_z_ends_old_file",
                  "Adams\n\x1a"
                  "junk\n",
                  {"Bo\n"},
                  "Adams\nBo\n",
                  0},
        MergeCase{"empty_old_file", "", {"Bo\n"}, "Bo\n", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Merge, StopsWhenWritingFails) {
  names::StringSource src("Adams\nBaker\nCole\n");
  names::DosReader in(src);
  int writes = 0;
  bool ok = editor::merge(
      &in, {"Bell\n"}, [&](std::string_view) { return ++writes < 2; }, [] {});
  EXPECT_FALSE(ok);
  EXPECT_EQ(writes, 2);
}

}  // namespace
