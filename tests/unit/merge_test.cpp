#include "editor/merge.h"

#include <gtest/gtest.h>

#include <cstdio>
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

// Collects the merged text; fails after `room` calls when room is set.
struct Collect {
  std::string out;
  int calls = 0, room = -1;
  bool line(std::string_view l) {
    EXPECT_EQ(l.find('\n'), l.size() - 1) << "a line with its line feed last";
    return text(l);
  }
  bool text(std::string_view t) {
    out += t;
    return room < 0 || ++calls < room;
  }
  bool crlf(std::string_view t) {
    EXPECT_TRUE(t.size() >= 2 && t.substr(t.size() - 2) == "\r\n");
    std::string lf;
    for (char c : t)
      if (c != '\r') lf += c;
    return text(lf);
  }
};

TEST_P(MergeTest, MergesOldLinesAndEntries) {
  const MergeCase& c = GetParam();
  // By pieces the reader cleans whole blocks; by lines it hands old lines
  // in CR LF form over in runs.
  for (auto mode :
       {names::DosReader::Mode::pieces, names::DosReader::Mode::lines}) {
    Collect sink;
    int duplicates = 0;
    const std::string old = c.old.value_or("");
    names::StringSource src(old);
    names::DosReader in(src, mode);
    bool ok = editor::merge(c.old ? &in : nullptr, c.entries, sink,
                            [&] { ++duplicates; });
    EXPECT_TRUE(ok);
    EXPECT_TRUE(sink.out == c.want) << "mode " << static_cast<int>(mode);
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
        // a control byte sorts below the line end, a CR anywhere is dropped.
        MergeCase{"crlf_lines_compare_as_text",
                  "Ann\x01x\r\nBa\rker\r\nBakers\r\nCole\r\n",
                  {"Ann\n", "Bake\n", "Baker\n"},
                  "Ann\x01x\nAnn\nBake\nBaker\nBakers\nCole\n",
                  1},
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
                  "Adams\n\x1a"
                  "junk\n",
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
  names::DosReader in(src);
  Collect sink;
  sink.room = 2;
  bool ok = editor::merge(&in, {"Bell\n"}, sink, [] {});
  EXPECT_FALSE(ok);
  EXPECT_EQ(sink.calls, 2);
  EXPECT_EQ(sink.out, "Adams\nBaker\n");
}

}  // namespace
