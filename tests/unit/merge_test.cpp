#include "names/merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "editor/entry.h"
#include "names/list_reader.h"
#include "sys/error.h"
#include "tests/unit/string_source.h"

namespace {

using names::ChunkSource;

const std::string M(editor::kMarker);

struct MergeCase {
  const char* name;
  std::optional<std::string> old;    // the old file's bytes; none: no file
  std::vector<std::string> entries;  // the ordered table, markers included
  std::string want;                  // the new file, before CR LF
  int duplicates;
  int fault = 0;  // the fault of the old text that stopped it (sys::k...)
  std::uint64_t line = 0;  // the old line that stopped it
};

void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class MergeTest : public ::testing::TestWithParam<MergeCase> {};

// Collects the merged text; fails after `room` calls when room is set.
struct Collect {
  std::string out;
  int calls = 0, room = -1;
  bool write_line(std::string_view l) {
    EXPECT_EQ(l.find('\n'), l.size() - 1) << "a line with its line feed last";
    return write(l);
  }
  bool write(std::string_view t) {
    out += t;
    return room < 0 || ++calls < room;
  }
  bool write_raw(std::string_view t) {
    EXPECT_TRUE(t.size() >= 2 && t.substr(t.size() - 2) == "\r\n");
    std::string lf;
    for (char c : t)
      if (c != '\r') lf += c;
    return write(lf);
  }
};

// The table as the addition merges it: its markers left out.
std::vector<std::string> without_markers(std::vector<std::string> t) {
  t.erase(std::remove(t.begin(), t.end(), M), t.end());
  return t;
}

TEST_P(MergeTest, MergesOldLinesAndEntries) {
  const MergeCase& c = GetParam();
  const std::vector<std::string> entries = without_markers(c.entries);
  for (std::size_t most : {std::size_t{1}, std::size_t{1} << 20}) {
    Collect sink;
    int duplicates = 0;
    const std::string old = c.old.value_or("");
    ChunkSource src(old, most);
    names::ListReader in(src);
    names::TableEntries from(entries);
    const names::MergeResult r = names::merge_entries(
        c.old ? &in : nullptr, from, sink, [&] { ++duplicates; });
    EXPECT_EQ(r.fault, c.fault) << "chunks of " << most;
    EXPECT_EQ(r.whole, c.fault == 0) << "chunks of " << most;
    EXPECT_EQ(r.line, c.line) << "chunks of " << most;
    if (c.fault != 0) continue;
    EXPECT_TRUE(sink.out == c.want) << "chunks of " << most;
    EXPECT_EQ(duplicates, c.duplicates);
  }
}

// 20000 CR LF lines "N00000" to "N19999": runs cross the reader's buffer.
std::string numbered(const char* eol) {
  std::string s;
  char line[16];
  for (int k = 0; k < 20000; ++k) {
    std::snprintf(line, sizeof line, "N%05d%s", k, eol);
    s += line;
  }
  return s;
}
const std::string many_crlf = numbered("\r\n");
const std::string many_lf = numbered("\n");
const std::string many_merged = many_lf.substr(0, 7 * 12346) + "N12345a\n" +
                                many_lf.substr(7 * 12346) + "Zed\n";

const std::string k80(80, 'K');
const std::string k300(300, 'K');  // longer than the head compared
const std::string k80b = std::string(59, 'K') + "Z" + std::string(20, 'K');

INSTANTIATE_TEST_SUITE_P(
    Merge, MergeTest,
    ::testing::Values(
        // Lines in CR LF form compare by their text and line feed alone:
        // a control byte sorts below the line end, the CRs before the line
        // feed are dropped.
        MergeCase{"crlf_lines_compare_as_text",
                  "Ann\x01x\r\nBaker\r\r\nBakers\r\nCole\r\n",
                  {"Ann\n", "Bake\n", "Baker\n"},
                  "Ann\x01x\nAnn\nBake\nBaker\nBakers\nCole\n",
                  1},
        // A line end of CR alone would join two lines: the merge stops
        // there, and the addition is undone.
        MergeCase{"cr_alone_stops_the_merge",
                  "Ann\r\nBa\rker\r\nCole\r\n",
                  {"Bo\n"},
                  "",
                  0,
                  sys::kCrAlone,
                  2},
        MergeCase{"cr_only_text_stops_the_merge",
                  "Ann\rBob\r",
                  {"Bo\n"},
                  "",
                  0,
                  sys::kCrAlone,
                  1},
        MergeCase{"mark_after_a_lone_cr_stops_the_merge",
                  "\r\xef\xbb\xbf"
                  "Ann\r\n",
                  {"Bo\n"},
                  "",
                  0,
                  sys::kCrAlone,
                  1},
        MergeCase{"text_after_ctrl_z_stops_the_merge",
                  "Ann\r\n\x1a"
                  "Bob\r\n",
                  {"Bo\n"},
                  "",
                  0,
                  sys::kAfterCtrlZ,
                  2},
        // A line end given to a last line of 24 characters would make a
        // blank name of what follows them: the merge stops there.
        MergeCase{"open_line_of_24_stops_the_merge",
                  "Ann\r\n" + std::string(24, 'x'),
                  {"Bo\n"},
                  "",
                  0,
                  sys::kOpenWhole,
                  2},
        MergeCase{"open_line_of_48_at_a_ctrl_z_stops_the_merge",
                  "Ann\r\n" + std::string(48, 'x') + "\x1a\r\n",
                  {"Bo\n"},
                  "",
                  0,
                  sys::kOpenWhole,
                  2},
        MergeCase{"open_line_of_25_gets_its_line_end",
                  "Ann\r\n" + std::string(25, 'x'),
                  {"Bo\n"},
                  "Ann\nBo\n" + std::string(25, 'x') + "\n",
                  0},
        MergeCase{"crlf_runs_across_buffers",
                  many_crlf,
                  {"N12345a\n", "N12346\n", "Zed\n"},
                  many_merged,
                  1},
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
                  "Adams\n\x1a\r\n",
                  {"Bo\n"},
                  "Adams\nBo\n",
                  0},
        MergeCase{"empty_old_file", "", {"Bo\n"}, "Bo\n", 0},
        // A UTF-8 list's byte-order mark stays first, and the first name
        // compares without it.
        MergeCase{"byte_order_mark_stays_first",
                  "\xef\xbb\xbf"
                  "Baker\r\nZo\xc3\xab\r\n",
                  {"Adams\n", "Baker\n", "Jos\xc3\xa9\n"},
                  "\xef\xbb\xbf"
                  "Adams\nBaker\nJos\xc3\xa9\nZo\xc3\xab\n",
                  1},
        MergeCase{
            "byte_order_mark_before_a_long_line",
            "\xef\xbb\xbf" + k300 + "\r\n",
            {std::string(59, 'K') + "J\n", "Z\n"},
            "\xef\xbb\xbf" + std::string(59, 'K') + "J\n" + k300 + "\nZ\n",
            0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Merge, StopsWhenWritingFails) {
  names::StringSource src("Adams\nBaker\nCole\n");
  names::ListReader in(src);
  Collect sink;
  sink.room = 2;
  const std::vector<std::string> entries = {"Bell\n"};
  names::TableEntries from(entries);
  const names::MergeResult r = names::merge_entries(&in, from, sink, [] {});
  EXPECT_FALSE(r.whole);
  EXPECT_EQ(r.read_error, 0);
  EXPECT_EQ(r.fault, 0);
  EXPECT_EQ(sink.calls, 2);
  EXPECT_EQ(sink.out, "Adams\nBaker\n");
}

}  // namespace
