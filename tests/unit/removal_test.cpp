/*
 * Runs editor::remove_lines over lists held in memory and checks the bytes it writes, its counts
 * of lines, the names it did not find and the reason it stopped. A table of cases drives this: a
 * helper registers the names, feeds the list through a source with bounded reads and joins the
 * pieces handed to the callback. The names object carries state from the removal to the later
 * question of what was not found, so the order is add, remove, ask. A separate test brings about
 * the two stops that come from outside the text, a failed read and a refused write.
 */
#include "editor/removal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/unit/string_source.h"

namespace {

// Cases fill the fields by position, so a case that names a stop has to write an empty not_found
// before it. With a stop other than none, the wanted bytes and counts are placeholders that are
// not compared.
struct RemovalCase {
  const char* name;
  std::string list;                // the list's bytes
  std::vector<std::string> names;  // in the game's characters, lines 1, 2...
  std::string want;                // the list's bytes after
  // Lines, not bytes: an empty line counts, and so does text that a Ctrl-Z or the end of the list
  // cuts off. A byte-order mark or CRs alone at the very end add nothing, so "A\r\nB\r\n\r"
  // without A keeps 1.
  std::uint64_t removed, kept;
  // Line numbers of the names, from 1 and rising. A name given twice and absent is listed at both
  // places: Zed, Bob, Zed against a list of Bob gives 1 and 3.
  std::vector<std::uint64_t> not_found = {};
  editor::RemovalStop stop = editor::RemovalStop::none;
};

// GoogleTest finds this by argument-dependent lookup, so it stays in the namespace of RemovalCase.
// Without it a failure would show the object's raw bytes.
void PrintTo(const RemovalCase& c, std::ostream* os) { *os << c.name; }

class RemovalTest : public ::testing::TestWithParam<RemovalCase> {};

// Runs the removal over the list read in reads of `most` bytes.
std::string removed(const RemovalCase& c, std::size_t most,
                    editor::RemovalNames& names, editor::RemovalResult& r) {
  // The index starts at 0 but names are numbered from 1, as not_found expects.
  for (std::size_t k = 0; k < c.names.size(); ++k) names.add(c.names[k], k + 1);
  names::ChunkSource src(c.list, most);
  std::string out;
  // The output may come in several pieces, so they are appended. Returning true lets the removal
  // go on; false would end it with RemovalStop::write.
  r = editor::remove_lines(src, names, [&](std::string_view b) {
    out += b;
    return true;
  });
  return out;
}

TEST_P(RemovalTest, TakesOutTheLinesOfTheNamesAndKeepsEveryOtherByte) {
  const RemovalCase& c = GetParam();
  // Whole, and a byte a read: a line across the reader's refills.
  for (std::size_t most : {std::size_t(1) << 20, std::size_t(1)}) {
    // New for each read size: names left from the first pass would already be marked as found and
    // could hide a miss in the second.
    editor::RemovalNames names;
    editor::RemovalResult r;
    const std::string out = removed(c, most, names, r);
    EXPECT_EQ(r.stop, c.stop) << "reads of " << most;
    // Goes on to the next read size instead of returning, so the stop is checked with reads of one
    // byte too.
    if (c.stop != editor::RemovalStop::none) continue;
    EXPECT_EQ(out, c.want) << "reads of " << most;
    EXPECT_EQ(r.removed, c.removed);
    EXPECT_EQ(r.kept, c.kept);
    EXPECT_EQ(names.not_found(), c.not_found);
  }
}

// Parentheses are needed: braces would be taken as a list of characters. Such a line stays even
// when its exact text is among the names.
const std::string kLong(70000, 'x');  // read in parts

// Literals are split after some hex escapes because an escape takes in each hex digit that
// follows: "\x1A" directly before B would read as one number. Case names become test names, so
// they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemovalTest,
    ::testing::Values(
        RemovalCase{"found",
                    "Anna\r\nBob\r\nCara\r\n",
                    {"Bob"},
                    "Anna\r\nCara\r\n",
                    1,
                    2},
        RemovalCase{"not_found_said_by_line",
                    "Anna\r\n",
                    {"Zed", "Anna", "Y"},
                    "",
                    1,
                    0,
                    {1, 3}},
        RemovalCase{"none_there",
                    "Anna\r\nBob\r\n",
                    {"Zed"},
                    "Anna\r\nBob\r\n",
                    0,
                    2,
                    {1}},
        RemovalCase{"every_copy_goes",
                    "Bob\r\nAnna\r\nBob\nBob\r\n",
                    {"Bob"},
                    "Anna\r\n",
                    3,
                    1},
        RemovalCase{"repeated_name_found_once_said_never",
                    "Bob\r\n",
                    {"Zed", "Bob", "Zed"},
                    "",
                    1,
                    0,
                    {1, 3}},
        RemovalCase{"not_in_byte_order",
                    "Zoe\r\nanna\r\nBob\r\nAbe\r\n",
                    {"Abe", "Zoe"},
                    "anna\r\nBob\r\n",
                    2,
                    2},
        // The list's text: CRs anywhere dropped, as the build reads it.
        RemovalCase{"crs_inside_and_doubled",
                    "A\r\r\nB\rob\nC\r\n",
                    {"A", "Bob"},
                    "C\r\n",
                    2,
                    1},
        RemovalCase{"lf_and_crlf_kept_as_stored",
                    "A\nB\r\nC\nD",
                    {"B"},
                    "A\nC\nD",
                    1,
                    3},
        RemovalCase{
            "last_line_without_line_end_goes", "A\r\nB", {"B"}, "A\r\n", 1, 1},
        RemovalCase{
            "last_line_without_line_end_stays", "A\r\nB", {"A"}, "B", 1, 1},
        RemovalCase{"text_not_cut_to_the_record",
                    "Bartholomewson\r\nBartholomew\r\n",
                    {"Bartholomew"},
                    "Bartholomewson\r\n",
                    1,
                    1},
        RemovalCase{"trailing_blank_is_text",
                    "Qann \r\nQann\r\n",
                    {"Qann"},
                    "Qann \r\n",
                    1,
                    1},
        RemovalCase{"empty_lines_stay", "\r\nA\r\n\n", {"A"}, "\r\n\n", 1, 2},
        // A UTF-8 line reads in the game's characters; its bytes go whole.
        RemovalCase{
            "utf8_line", "Ren\xC3\xA9\r\nRen\x82\r\n", {"Ren\x82"}, "", 2, 0},
        RemovalCase{"bom_stays_when_first_line_goes",
                    "\xEF\xBB\xBF"
                    "Anna\r\nBob\r\n",
                    {"Anna"},
                    "\xEF\xBB\xBF"
                    "Bob\r\n",
                    1,
                    1},
        RemovalCase{"all_lines_go_bom_stays",
                    "\xEF\xBB\xBF"
                    "A\r\n",
                    {"A"},
                    "\xEF\xBB\xBF",
                    1,
                    0},
        // The text ends at a Ctrl-Z: the name before it goes, the rest
        // stays as stored.
        RemovalCase{"ctrl_z_line",
                    "A\r\nB\x1A\r\njunk",
                    {"B"},
                    "A\r\n\x1A\r\njunk",
                    1,
                    1},
        RemovalCase{"after_ctrl_z_never_read",
                    "A\r\n\x1A"
                    "B\r\n",
                    {"B"},
                    "A\r\n\x1A"
                    "B\r\n",
                    0,
                    1,
                    {1}},
        RemovalCase{
            "crs_at_the_end_stay", "A\r\nB\r\n\r", {"A"}, "B\r\n\r", 1, 1},
        RemovalCase{"long_text_after_a_ctrl_z_line_that_goes",
                    "A\r\nB\x1A" + kLong + "\r\n",
                    {"B"},
                    "A\r\n\x1A" + kLong + "\r\n",
                    1,
                    1},
        RemovalCase{"nothing_before_a_ctrl_z_is_no_line",
                    "A\r\n\x1A" + kLong,
                    {"A"},
                    "\x1A" + kLong,
                    1,
                    0},
        RemovalCase{"long_line_never_goes",
                    kLong + "\r\nA\r\n" + kLong,
                    {"A", kLong},
                    kLong + "\r\n" + kLong,
                    1,
                    2,
                    {2}},
        // Once the first line went, a line with the mark's bytes would be
        // read without them: refused, nothing changes.
        RemovalCase{"bom_bytes_would_come_first",
                    "A\r\n\xEF\xBB\xBF"
                    "B\r\n",
                    {"A"},
                    "",
                    0,
                    0,
                    {},
                    editor::RemovalStop::bom_first},
        RemovalCase{"bom_bytes_on_a_long_line_would_come_first",
                    "A\r\n\xEF\xBB\xBF" + kLong + "\r\n",
                    {"A"},
                    "",
                    0,
                    0,
                    {},
                    editor::RemovalStop::bom_first},
        RemovalCase{"bom_bytes_after_a_kept_line",
                    "A\r\nB\r\n\xEF\xBB\xBF"
                    "C\r\n",
                    {"B"},
                    "A\r\n\xEF\xBB\xBF"
                    "C\r\n",
                    1,
                    2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RemovalStops, AReadErrorOrARefusedWriteStopsIt) {
  editor::RemovalNames names;
  names.add("A", 1);
  names::FailingSource bad("A\r\nB\r\n");
  editor::RemovalResult r =
      editor::remove_lines(bad, names, [](std::string_view) { return true; });
  EXPECT_EQ(r.stop, editor::RemovalStop::read);
  // The source's error code has to reach the caller along with the stop.
  EXPECT_EQ(r.error, EIO);

  names::StringSource ok("A\r\nB\r\n");
  // Only A is removed, so B's line still has to be written and the refusing callback is reached.
  r = editor::remove_lines(ok, names, [](std::string_view) { return false; });
  EXPECT_EQ(r.stop, editor::RemovalStop::write);
}

}  // namespace
