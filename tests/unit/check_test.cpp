#include "pool/check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "names/cp437.h"
#include "sys/error.h"
#include "names/list_reader.h"
#include "pool/records.h"
#include "tests/unit/string_source.h"

namespace {

using names::ChunkSource;

using names::List;

struct Said {
  // Counted from 1; one line can have several reports, so this is not a unique key.
  std::uint64_t line;
  std::string message;
  // Lets EXPECT_EQ compare a single report, or whole vectors of them, by line and exact text.
  bool operator==(const Said& o) const {
    return line == o.line && message == o.message;
  }
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Said; a
// failed comparison then prints "3: blank line" rather than raw bytes.
void PrintTo(const Said& s, std::ostream* os) {
  *os << s.line << ": " << s.message;
}

struct Checked {
  std::vector<Said> said;
  pool::CheckSummary summary;
};

// What the build's own reader counts in the list.
std::uint16_t build_count(const std::string& text) {
  names::StringSource src(text);
  names::ListReader in(src);
  // Counted as List::first whichever list the caller checks, so comparing this with the checker's
  // count for a last-name list relies on the count being the same for both kinds. The callback's
  // messages are dropped.
  return pool::count_names(in, List::first, [](const char*) {});
}

// The list read in blocks of step bytes (all of it at once for 0).
Checked check(const std::string& text, List list, std::size_t step = 0) {
  Checked c;
  if (step == 0) step = text.size() + 1;
  ChunkSource src(text, step);
  names::ListReader in(src);
  names::StringSource counted(text);
  names::ListReader count(counted);
  c.summary = pool::check_names(in, list, pool::count_for_check(count),
                                [&](std::uint64_t line, const std::string& m) {
                                  c.said.push_back({line, m});
                                });
  return c;
}

// A report expected on a line: a part of its message.
struct Want {
  std::uint64_t line;
  // Looked for anywhere in the message, so a case can leave out wording it does not care about.
  const char* part;
};

struct FaultCase {
  // Also becomes the test's name through the lambda at the end of the suite, so it must be unique
  // in the table and hold only characters GoogleTest accepts in a name.
  const char* name;
  List list;
  std::string text;
  std::vector<Want> want;  // every report, in order
};

// Prints just the case name; the texts hold control characters and bytes that are not valid UTF-8.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, NamesEachFaultyLineWholeAndByteByByte) {
  const FaultCase& c = GetParam();
  Checked whole = check(c.text, c.list);
  // An ASSERT, not an EXPECT: the loop below indexes said by the positions of want and would run
  // past its end if reports were missing. An empty want therefore demands complete silence, notes
  // of undrawn lines included.
  ASSERT_EQ(whole.said.size(), c.want.size())
      << ::testing::PrintToString(whole.said);
  for (std::size_t k = 0; k < c.want.size(); ++k) {
    EXPECT_EQ(whole.said[k].line, c.want[k].line) << whole.said[k].message;
    EXPECT_NE(whole.said[k].message.find(c.want[k].part), std::string::npos)
        << "line " << whole.said[k].line << ": " << whole.said[k].message
        << "\nwanted: " << c.want[k].part;
  }
  // With one byte per block, every CR LF, byte-order mark and multi-byte letter is split between
  // reads, yet the reports must match to the letter.
  Checked bytes = check(c.text, c.list, 1);
  EXPECT_EQ(bytes.said, whole.said);
  EXPECT_EQ(bytes.summary.names, whole.summary.names);
  EXPECT_EQ(whole.summary.names, build_count(c.text));
}

// At 24 characters a piece, 100 make four full pieces and a rest of 4, hence the 5 names expected
// of it, the last being "xxxx".
const std::string kLong(100, 'x');

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTest,
    ::testing::Values(
        FaultCase{"MustHold",
                  List::first,
                  "Ann\r\n"
                  "Bo\tb\r\n"
                  "Maximilian-Alexander von Hohenberg\r\n"
                  "\r\n"
                  "Maximilianusx\r\n"
                  "   \r\n"
                  "Zed",
                  {{2, "control character \"\\x09\" at character 3"},
                   {3,
                    "34 characters, too long for one name: the build "
                    "makes 2 names of it, \"Maximilian-A\" and \" "
                    "Hohenberg\""},
                   {4, "blank line"},
                   {5,
                    "13 characters, more than the 12 a first name holds: "
                    "the game gets \"Maximilianus\""},
                   {6, "blanks only"},
                   {7, "no line end: the build never draws this line"}}},
        FaultCase{"CleanFirst",
                  List::first,
                  "Ann\r\nBartholomewz\r\nBob\r\nBob\r\nZo\x89\r\n\x1a",
                  {}},
        FaultCase{
            "CleanLast", List::last, "Abcdefghijklmn\r\nSmith\r\n\x1a\r\n", {}},
        FaultCase{"WidthOfLastNames",
                  List::last,
                  "Abcdefghijklmno\n",
                  {{1,
                    "more than the 14 a last name holds: the game gets "
                    "\"Abcdefghijklmn\""}}},
        // 23 characters and the line feed fill a piece; 24 do not.
        FaultCase{"FullPiece",
                  List::first,
                  std::string(23, 'a') + "\n" + std::string(24, 'b') + "\n",
                  {{1, "the game gets \"aaaaaaaaaaaa\""},
                   {2, "makes 2 names of it, \"bbbbbbbbbbbb\" and \"\""}}},
        FaultCase{"ManyPieces",
                  List::first,
                  kLong + "\n",
                  {{1,
                    "100 characters, too long for one name: the build "
                    "makes 5 names of it, \"xxxxxxxxxxxx\", "
                    "\"xxxxxxxxxxxx\", \"xxxxxxxxxxxx\", ... and "
                    "\"xxxx\""}}},
        FaultCase{"LongLastLineWithoutEnd",
                  List::first,
                  std::string(30, 'x'),
                  {{1, "makes 1 name of it, \"xxxxxxxxxxxx\""},
                   {1, "never draws its last 6 characters"}}},
        // Drawn as it is, but the line end an addition gives it would make
        // a blank name: named, before and at a Ctrl-Z alike.
        FaultCase{"FullPieceWithoutEndIsDrawn",
                  List::first,
                  "Ann\n" + std::string(24, 'x'),
                  {{2, "makes 1 name of it"},
                   {2,
                    "no line end after a multiple of 24 characters: with "
                    "the line end an addition gives it, the build would "
                    "make one more name of it, a blank one, so additions "
                    "refuse this list"}}},
        FaultCase{"FullPiecesBeforeCtrlZ",
                  List::first,
                  "Ann\n" + std::string(48, 'x') + "\x1a\r\n",
                  {{2, "makes 2 names of it"},
                   {2, "no line end after a multiple of 24 characters"}}},
        FaultCase{"UnfullPieceWithoutEnd",
                  List::first,
                  "Ann\n" + std::string(25, 'x'),
                  {{2, "makes 1 name of it"},
                   {2, "never draws its last 1 character"}}},
        // Twelve letters of the game, thirteen bytes of UTF-8.
        FaultCase{
            "LengthInGameCharacters", List::first, "Bartholom\xc3\xa9wz\n", {}},
        FaultCase{
            "LettersOutside437",
            List::last,
            "Dvo\xc5\x99\xc3\xa1k\n\xc5\x81ukasz\n\xe6\x97\xa5\n",
            {{1, "letters the game lacks: \"Dvořák\" becomes \"Dvorák\""},
             {2, "\"Łukasz\" becomes \"Lukasz\""},
             {3, "\"日\" becomes \"?\" (\"?\" where it has nothing near)"}}},
        FaultCase{"Cp437InUtf8List",
                  List::first,
                  "Jos\xc3\xa9\nZo\x89\nZo\x89y\n",
                  {{2, "not UTF-8, unlike the list (UTF-8 from line 1)"}}},
        FaultCase{"Utf8InCp437List",
                  List::first,
                  "Jos\x82\nZo\xc3\xab\n",
                  {{2, "UTF-8, unlike the list (code page 437 from line 1)"}}},
        FaultCase{"Cp437AfterByteOrderMark",
                  List::first,
                  "\xef\xbb\xbfJos\x82\n",
                  {{1, "UTF-8 by its byte-order mark"}}},
        FaultCase{"ByteOrderMarkOnly",
                  List::first,
                  "\xef\xbb\xbf\r\nAnn\r\n",
                  {{1, "blank line"}}},
        FaultCase{"TextAfterCtrlZ",
                  List::first,
                  "Ann\r\n\x1a"
                  "Bob\r\n\x1a\r\nCy\r\n",
                  {{2,
                    "a Ctrl-Z ends the text here: what follows it is never "
                    "read (to line 4)"}}},
        FaultCase{"CtrlZInsideALine",
                  List::first,
                  "Ann\r\nBob\x1a\r\n",
                  {{2, "no line end"}}},
        FaultCase{"CrOnly",
                  List::first,
                  "Ann\rBob\rCy\r",
                  {{1,
                    "a line end of CR alone, which reading joins to the "
                    "next line: the build reads the whole list as one "
                    "line"}}},
        FaultCase{"CrInsideALine",
                  List::first,
                  "Ann\rBob\r\nCy\r\r\n",
                  {{1,
                    "a line end of CR alone, which reading joins to the "
                    "next line: the build drops the CR and reads "
                    "\"AnnBob\""}}},
        FaultCase{"OutOfOrder",
                  List::first,
                  "Bob\r\nAnn\r\nAnn\r\nCy\r\n\r\nBea\r\n",
                  {{2, "out of byte order after line 1, \"Bob\""},
                   {5, "blank line"},
                   {6, "out of byte order after line 4, \"Cy\""}}},
        // The merge compares with the line feed: "A" before "A!".
        FaultCase{"OrderWithLineFeed",
                  List::first,
                  "A\nA!\nA\tb\n",
                  {{3, "control character"},
                   {3, "out of byte order after line 2, \"A!\""}}},
        FaultCase{"ControlCharacters",
                  List::first,
                  std::string("\x01x\x02y\nA\x7f\nC\0d\n", 12),
                  {{1,
                    "2 control characters, the first \"\\x01\" at "
                    "character 1"},
                   {2, "control character \"\\x7F\" at character 2"},
                   {3, "\"\\x00\" at character 2"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckSummary, CountsNamesRepeatsAndLinesToLookAt) {
  Checked c = check("Ann\r\nAnn\r\nBob\r\n   \r\n   \r\nBob\r\nCy\r\n" +
                        std::string(30, 'z') + "\r\n",
                    List::first);
  EXPECT_EQ(c.summary.lines, 8u);
  // Seven short lines give one name each, blanks included, and the 30 letters give two, a piece of
  // 24 and one of 6: 9 names from 8 lines.
  EXPECT_EQ(c.summary.names, 9u);
  // Blank lines are reported, not counted as repeats.
  EXPECT_EQ(c.summary.repeated, 2u);
  EXPECT_EQ(c.summary.flagged, 3u);
  EXPECT_EQ(c.said.size(), 3u);

  Checked empty = check("", List::first);
  EXPECT_TRUE(empty.said.empty());
  EXPECT_EQ(empty.summary.names, 0u);
  // A Ctrl-Z as the first byte leaves no text, so the line end after it does not count as a line.
  EXPECT_EQ(check("\x1a\r\n", List::last).summary.lines, 0u);
}

// One name to a line, so n is both the line count and the name count up to the cap. Equal lines
// are in order, and thus raise no order fault.
std::string lines(std::size_t n) {
  std::string t;
  for (std::size_t i = 0; i < n; ++i) t += "N\r\n";
  return t;
}

// The reports without the notes of lines never drawn.
Checked faults(Checked c) {
  c.said.erase(std::remove_if(c.said.begin(), c.said.end(),
                              [](const Said& s) {
                                return s.message.rfind("never drawn", 0) == 0;
                              }),
               c.said.end());
  return c;
}

TEST(CheckCap, TheGamesConcernsStopThereTheMergesDoNot) {
  Checked at = faults(check(lines(65500), List::first));
  EXPECT_TRUE(at.said.empty());
  EXPECT_EQ(at.summary.names, 65500u);

  // Past the cap a blank line is no concern of the game's; the repeats
  // are counted on.
  Checked past = faults(check(lines(65500) + "\r\n" + lines(9), List::first));
  ASSERT_EQ(past.said.size(), 1u);
  EXPECT_EQ(past.said[0],
            (Said{65501,
                  "the build reads 65500 names: this line and the 9 "
                  "lines after it are never drawn"}));
  EXPECT_EQ(past.summary.names, 65500u);
  EXPECT_EQ(past.summary.lines, 65510u);
  EXPECT_EQ(past.summary.repeated, 65508u);

  // Two lines swapped far past the cap, which the merge relies on, and a
  // CR alone there; a line too long for a name is the game's concern.
  for (std::size_t step : {std::size_t{0}, std::size_t{7}}) {
    Checked swapped =
        faults(check(lines(70000) + "Zed\r\nYan\r\nZ\red\r\n" +
                         std::string(30, 'z') + "\r\n",
                     List::first, step));
    ASSERT_EQ(swapped.said.size(), 3u) << step;
    EXPECT_EQ(swapped.said[0].line, 65501u);
    EXPECT_EQ(swapped.said[1],
              (Said{70002, "out of byte order after line 70001, \"Zed\": "
                           "additions merge into a sorted list"}));
    EXPECT_EQ(swapped.said[2].line, 70003u);
    EXPECT_EQ(swapped.said[2].message.rfind(sys::error_text(sys::kCrAlone), 0), 0u);
    EXPECT_EQ(swapped.summary.flagged, 3u);
    // Out of order, its repeats are those of the lines the build reads.
    EXPECT_EQ(swapped.summary.repeated, 65499u);
  }

  // A line whose first piece is the last drawn; the line after it is out
  // of order.
  Checked across = faults(
      check(lines(65499) + std::string(30, 'x') + "\n" + "Ann", List::first));
  ASSERT_EQ(across.said.size(), 3u);
  EXPECT_EQ(across.said[0].line, 65500u);
  EXPECT_EQ(across.said[1],
            (Said{65500,
                  "the build reads 65500 names: the rest of this line "
                  "and the 1 line after it are never drawn"}));
  EXPECT_EQ(across.said[2].line, 65501u);
}

// Plain lines take a short way when the reader hands them out in runs;
// fed a byte at a time, or in odd blocks, they come one by one. Both ways
// give the same reports and the same summary. Case table: the list | the
// repeats.
TEST(CheckPlainLines, SameWholeAndInBlocks) {
  const struct {
    const char* name;
    std::string text;
    std::uint64_t repeated;
  } cases[] = {
      {"at the width and past it", "Maximilianus\r\nMaximilianusQ\r\n", 0},
      {"a leading blank", "Ann\r\n Bo\r\n   \r\nCy\n", 0},
      {"repeats, LF and CR LF", "Ann\nAnn\r\nBob\r\nBob\nBob\r\n", 3},
      {"a repeat after a blank line", "Ann\r\n\r\nAnn\r\n", 1},
      {"a repeat out of order", "Bob\r\nAnn\r\nBob\r\n", 1},
      {"a prefix before and after", "Ann\r\nAnna\r\nAnn\r\n", 1},
      {"the cap in a run", lines(65499) + "N\r\nO\r\nO\r\nP\r\n", 65500},
      {"never drawn", lines(40000), 39999},
  };
  for (const auto& c : cases) {
    const Checked whole = check(c.text, List::first);
    EXPECT_EQ(whole.summary.repeated, c.repeated) << c.name;
    for (std::size_t step : {std::size_t{1}, std::size_t{7}}) {
      const Checked parts = check(c.text, List::first, step);
      EXPECT_EQ(parts.said, whole.said) << c.name << ", blocks of " << step;
      EXPECT_EQ(parts.summary.lines, whole.summary.lines) << c.name;
      EXPECT_EQ(parts.summary.names, whole.summary.names) << c.name;
      EXPECT_EQ(parts.summary.repeated, whole.summary.repeated) << c.name;
      EXPECT_EQ(parts.summary.flagged, whole.summary.flagged) << c.name;
      EXPECT_EQ(parts.summary.never, whole.summary.never) << c.name;
    }
  }
}

// The names no draw can give are counted, as the build counts names (24
// characters a piece), and each line holding one is noted, apart from the
// faults. Case table: the list | names never drawn | lines noted | the
// first note.
std::string long_lines(std::size_t n) {
  return [&] {
    std::string t;
    for (std::size_t i = 0; i < n; ++i) t += std::string(30, 'x') + "\n";
    return t;
  }();
}

TEST(CheckReach, CountsNamesAndNotesTheirLines) {
  const struct {
    const char* name;
    std::string text;
    std::uint64_t never, lines;
    const char* first;
  } cases[] = {
      {"32766 lines", lines(32766), 0, 0, ""},
      {"32767 lines", lines(32767), 1536, 1536,
       "never drawn: the game draws from 31231 of the list's 32767 names"},
      {"32768 lines", lines(32768), 1, 1,
       "never drawn: the game draws from 32767 of the list's 32768 names"},
      {"57480 lines", lines(57480), 24712, 24712,
       "never drawn: the game draws from 32768 of the list's 57480 names"},
      // Two names a line: no line is wholly out of the draw, yet one name
      // in five is.
      {"20000 lines of two names", long_lines(20000), 7232, 7232,
       "never drawn (1 of its 2 names): the game draws from 32768 of the "
       "list's 40000 names"},
  };
  for (const auto& c : cases) {
    Checked k = check(c.text, List::last);
    EXPECT_EQ(k.summary.never, c.never) << c.name;
    EXPECT_EQ(k.summary.never_lines, c.lines) << c.name;
    EXPECT_EQ(k.said.size() - faults(k).said.size(), c.lines) << c.name;
    Checked noted = k;
    noted.said.clear();
    for (const Said& s : k.said)
      if (s.message.rfind("never drawn", 0) == 0) noted.said.push_back(s);
    if (noted.said.empty()) continue;
    EXPECT_EQ(noted.said[0].message, c.first) << c.name;
  }
}

// The note of text after a Ctrl-Z names the line the Ctrl-Z stands in,
// however the reader came to it: among plain lines, in a line of its own
// or mid-line, in a long line read in parts, or past the cap, where lines
// are only counted. Case table: the list | the Ctrl-Z's line.
TEST(CheckCtrlZ, NamesTheLineItStandsIn) {
  const std::string long_line(names::ListReader::kMaxLine + 10, 'x');
  const struct {
    const char* name;
    std::string text;
    std::uint64_t line;
  } cases[] = {
      {"a line of its own", "Ann\r\nBob\r\n\x1a\r\nCy\r\n", 3},
      {"mid-line", "Ann\r\nBo\x1a" "b\r\nCy\r\n", 2},
      {"first byte", "\x1a" "Ann\r\n", 1},
      {"after UTF-8", "Jos\xc3\xa9\r\nZo\x1a\r\nCy\r\n", 2},
      {"in a long line", "Ann\r\n" + long_line + "\x1a\r\nCy\r\n", 2},
      {"after a long line", "Ann\r\n" + long_line + "\r\n\x1a\r\nCy\r\n",
       3},
      {"past the cap", lines(65501) + "N\r\nN\x1a\r\nCy\r\n", 65503},
  };
  for (const auto& c : cases) {
    for (std::size_t step : {std::size_t{0}, std::size_t{7}}) {
      Checked k = check(c.text, List::first, step);
      std::uint64_t at = 0;
      for (const Said& s : k.said)
        if (s.message.rfind("a Ctrl-Z ends the text here", 0) == 0) at = s.line;
      EXPECT_EQ(at, c.line) << c.name << ", chunks of " << step;
    }
  }
}

// A UTF-8 line is converted only when its bytes, a CR counted, are fewer
// than the build's line buffer holds; a longer one is read byte for byte.
// The counts tell which.
TEST(CheckLongLines, ConvertedUpToTheBuildsLimit) {
  // Sixteen letters of two bytes each, 32 bytes in all; conversion makes each a single byte, so a
  // converted line is 16 shorter than its bytes.
  const std::string accents = [] {
    std::string s;
    for (int i = 0; i < 16; ++i) s += "\xc3\xa9";
    return s;
  }();
  const std::size_t limit = names::ListReader::kMaxLine;
  // Here bytes leaves out the line end. The second case has as many as the first, but its CR
  // brings the line up to the limit, so it is not converted.
  struct {
    std::size_t bytes;
    const char* end;
    bool converted;
  } cases[] = {{limit - 1, "\n", true},
               {limit - 1, "\r\n", false},
               {limit, "\n", false},
               {limit + 5, "\n", false}};
  for (const auto& c : cases) {
    // The subtraction is unsigned, so bytes must be at least the 32 that the accented letters
    // take.
    const std::string text = accents +
                             std::string(c.bytes - accents.size(), 'x') +
                             c.end + "Zed" + c.end;
    Checked whole = check(text, List::first);
    EXPECT_EQ(whole.summary.names, build_count(text)) << c.bytes;
    // Where a block ends must not affect whether the line is converted.
    Checked blocks = check(text, List::first, 4093);
    EXPECT_EQ(blocks.said, whole.said) << c.bytes;
    ASSERT_FALSE(whole.said.empty());
    const std::size_t chars = c.converted ? c.bytes - 16 : c.bytes;
    // The first report is the one on the line's length and opens with that number, so the text
    // before the first space tells converted from unconverted.
    EXPECT_EQ(whole.said[0].message.substr(0, whole.said[0].message.find(' ')),
              std::to_string(chars))
        << c.bytes << (c.converted ? " converted" : " as it is");
  }
}

}  // namespace
