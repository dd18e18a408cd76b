/*
 * Checks how list text becomes records and how records become text again: count_names gives the
 * number of pieces that can be drawn, write_pass forms each as a record of fixed width, and
 * table_lines reads a table back as lines. Small helpers wrap a string as a list source, so each
 * case is plain text in and plain text out.
 */
#include "pool/records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/string_source.h"

namespace {

using names::List;

// The record the build forms of a piece: drawn from a list of that one
// piece.
std::string form_record(const std::string& piece, std::size_t width) {
  // The piece is the whole list, so draw number 1 selects it. A piece that the reader did not
  // count as a line would make the pass fail here.
  names::StringSource src(piece);
  names::ListReader in(src);
  const std::uint16_t draw = 1;
  std::string table;
  EXPECT_TRUE(pool::write_pass(in, &draw, 1, width, table)) << piece;
  return table;
}

// Messages are appended to said and never cleared here, so a caller that counts twice must empty
// it in between.
std::uint16_t count(const std::string& text, std::vector<std::string>* said,
                    List list = List::first) {
  names::StringSource src(text);
  names::ListReader in(src);
  return pool::count_names(in, list,
                           [&](const char* m) { said->push_back(m); });
}

struct CountCase {
  const char* name;
  std::string text;
  std::uint16_t want;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class CountTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountTest, CountsLinesThatEnd) {
  std::vector<std::string> said;
  EXPECT_EQ(count(GetParam().text, &said), GetParam().want);
  EXPECT_TRUE(said.empty());
}

// A piece counts when it ends in a line feed or fills 24 bytes. So 30 bytes and a line feed make
// two pieces, 24 bytes without one make one, and "Ann" alone makes none.
INSTANTIATE_TEST_SUITE_P(
    Rules, CountTest,
    ::testing::Values(
        CountCase{"empty", "", 0},
        CountCase{"three_lines", "Ann\nBob\nCy\n", 3},
        CountCase{"crlf_lines", "Ann\r\nBob\r\n", 2},
        CountCase{"last_line_without_lf_not_counted", "Ann\nBob", 1},
        CountCase{"only_line_without_lf", "Ann", 0},
        CountCase{"blank_lines_count", "\n\n\n", 3},
        CountCase{"line_of_30_counts_twice", std::string(30, 'x') + "\n", 2},
        CountCase{"full_piece_without_lf_counts", std::string(24, 'x'), 1},
        CountCase{"ctrl_z_ends",
                  "Ann\nBob\n\x1a"
                  "Cy\nDee\n",
                  2}),
    [](const auto& info) { return std::string(info.param.name); });

std::string lines(std::size_t n) {
  std::string t;
  for (std::size_t i = 0; i < n; ++i) t += "N\n";
  return t;
}

TEST(CountCap, StopsAt65500WithOneMessage) {
  std::vector<std::string> said;
  // Exactly 65500 lines is still within the limit and must stay silent; the message belongs to the
  // first surplus line.
  EXPECT_EQ(count(lines(65500), &said), 65500);
  EXPECT_TRUE(said.empty());

  // 4500 surplus lines still give a single message. The result is 16 bits wide, so an uncapped
  // 70000 would come back as 4464.
  EXPECT_EQ(count(lines(70000), &said), 65500);
  EXPECT_EQ(said, std::vector<std::string>{
                      "\nMaximum quantity of first names reached at 65500, "
                      "surplus ignored...\n"});
  // Without this the message about first names would still be in the vector and the comparison
  // below would fail.
  said.clear();
  EXPECT_EQ(count(lines(65501), &said, List::last), 65500);
  EXPECT_EQ(said, std::vector<std::string>{
                      "\nMaximum quantity of last names reached at 65500, "
                      "surplus ignored...\n"});
}

struct RecordCase {
  std::string piece;
  std::size_t width;
  std::string want;
};

// Prints sizes rather than the piece itself, which may hold line feeds and zero bytes.
void PrintTo(const RecordCase& c, std::ostream* os) {
  *os << c.piece.size() << "-byte piece at width " << c.width;
}

class RecordTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordTest, FormsFixedWidthRecord) {
  std::string r = form_record(GetParam().piece, GetParam().width);
  EXPECT_EQ(r.size(), GetParam().width);
  EXPECT_EQ(r, GetParam().want);
}

std::string z(std::size_t n) { return std::string(n, '\0'); }

// The last case gives its lengths outright, since a string built from a bare literal would stop at
// the inner zero. Forming a record keeps that zero and the B after it, though table_lines would
// show such a record as "A".
INSTANTIATE_TEST_SUITE_P(
    Rules, RecordTest,
    ::testing::Values(
        RecordCase{"Ann\n", 12, "Ann" + z(9)}, RecordCase{"\n", 12, z(12)},
        RecordCase{"\n", 14, z(14)},
        RecordCase{"Bartholomewz\n", 12, "Bartholomewz"},      // 12 fits
        RecordCase{"Bartholomewzz\n", 12, "Bartholomewz"},     // 13 is cut
        RecordCase{"Abcdefghijklmn\n", 14, "Abcdefghijklmn"},  // 14 fits
        RecordCase{"Abcdefghijklmno\n", 14, "Abcdefghijklmn"},
        RecordCase{std::string(24, 'q'), 14, std::string(14, 'q')},
        RecordCase{"xxxxxx\n", 12, "xxxxxx" + z(6)},
        RecordCase{std::string("A\0B\n", 4), 12,
                   std::string("A\0B", 3) + z(9)}));

// A table read back: each record up to its first zero byte, one a line.
TEST(TableLines, RecordsAsTheGameShowsThem) {
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes inside the literals. The tables are cut at width 6, so "Ann"
  // with three zeros is one full record and the "Ro" after it a short one, which still gives a
  // line.
  const struct {
    const char* what;
    std::string table;
    const char* eol;
    std::string want;
  } cases[] = {
      {"padded names", "Ann\0\0\0Robert"s, "\n", "Ann\nRobert\n"},
      {"CR LF ends", "Ann\0\0\0Robert"s, "\r\n", "Ann\r\nRobert\r\n"},
      {"an empty record", "\0\0\0\0\0\0Cy\0\0\0\0"s, "\n", "\nCy\n"},
      {"bytes after the zero", "Al\0xyzBo\0\0\0\0"s, "\n", "Al\nBo\n"},
      {"a cut last record", "Ann\0\0\0Ro"s, "\n", "Ann\nRo\n"},
      {"a cut record without its zero", "Ann\0\0\0Ro\0"s, "\n", "Ann\nRo\n"},
      {"no bytes", ""s, "\n", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pool::table_lines(c.table, 6, c.eol), c.want) << c.what;
}

// The records the build forms read back as their names.
TEST(TableLines, GiveBackTheFormedNames) {
  // "Bartholomewzz" is cut to 12 bytes and fills its record with no zero byte, so the width alone
  // must end the name; otherwise it would run on into "Cy".
  std::string table;
  for (const char* piece : {"Ann\n", "Bartholomewzz\n", "Cy\n"})
    table += form_record(piece, 12);
  EXPECT_EQ(pool::table_lines(table, 12, "\n"), "Ann\nBartholomewz\nCy\n");
}

}  // namespace
