/*
 * Checks the path of a typed name into a list. check_name accepts or refuses it, typed_name and
 * normalise give it its capital, normalise also converts it to the list's encoding and adds the
 * line feed, and order_entries sorts the finished entries and puts a marker in place of repeats.
 * The store tests join these steps: encoding_of tells a list's encoding from its text, and
 * normalise is called with it only after check_name has accepted the name. The order tests work on
 * entries that are already normalised.
 */
#include "editor/entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "names/list_reader.h"
#include "names/merge.h"
#include "names/replacement.h"
#include "tests/unit/string_source.h"

namespace {

using editor::Verdict;
using names::Encoding;

// A name may have 11 characters, and length is judged before the rest: 12 blanks are too long
// rather than blank, and a snowman with 11 letters is too long rather than unshowable. The
// encoding decides what is counted: "Castellano" and the two bytes of é make 12 in 437 but 11 in
// UTF-8. It also decides what is a control character: C2 9B is two ordinary 437 characters, but
// U+009B in UTF-8.
TEST(Entry, ChecksLengthAndControlCharacters) {
  const std::string e_acute = "\xc3\xa9", acute = "\xcc\x81";
  auto times = [](const std::string& s, int n) {
    std::string r;
    while (n-- > 0) r += s;
    return r;
  };
  // Marks after the first compose with nothing, so this is a single character to the game. It
  // tests a second limit for UTF-8, on the bytes typed: 1 + 63 * 2 = 127, one letter more is
  // accepted at 128, one mark more is refused at 129.
  const std::string e_marks = "e" + times(acute, 63);  // 127 bytes
  struct {
    std::string typed;
    Encoding as;
    Verdict want;
  } cases[] = {
      // Bytes as they are (DOS text, ASCII): counted byte by byte.
      {"A", Encoding::cp437, Verdict::accept},
      {std::string(11, 'a'), Encoding::cp437, Verdict::accept},
      {std::string(12, 'a'), Encoding::cp437, Verdict::too_long},
      {std::string(40, 'a'), Encoding::cp437, Verdict::too_long},
      {"Jos\xc3\xa9", Encoding::cp437, Verdict::accept},  // 437 bytes
      {"Castellano\x82", Encoding::cp437, Verdict::accept},
      {"Castellano" + e_acute, Encoding::cp437, Verdict::too_long},
      {"Ann\xc2\x9b", Encoding::cp437, Verdict::accept},
      {"O'Neil-Smy", Encoding::cp437, Verdict::accept},
      {" lead", Encoding::cp437, Verdict::accept},
      {" ", Encoding::cp437, Verdict::blank},
      {"  ", Encoding::cp437, Verdict::blank},
      {std::string(11, ' '), Encoding::cp437, Verdict::blank},
      {std::string(12, ' '), Encoding::cp437, Verdict::too_long},
      {"Ann\x1b[D", Encoding::cp437, Verdict::control},  // an arrow key
      {"Ann\t", Encoding::cp437, Verdict::control},
      {"Ann\r", Encoding::cp437, Verdict::control},
      {"A\x7f", Encoding::cp437, Verdict::control},
      {std::string("A\0", 2), Encoding::cp437, Verdict::control},
      // UTF-8: counted in the game's characters.
      {"Castellano" + e_acute, Encoding::utf8, Verdict::accept},
      {"\u00d1and\u00fa\u00f1o\u00f1", Encoding::utf8, Verdict::accept},
      {times(e_acute, 11), Encoding::utf8, Verdict::accept},
      {times(e_acute, 12), Encoding::utf8, Verdict::too_long},
      {"Castellano" + std::string("e") + acute, Encoding::utf8,
       Verdict::accept},  // é as e and its mark
      {"\xc5\x81ukasz", Encoding::utf8, Verdict::accept},    // a stand-in
      {e_marks + "a", Encoding::utf8, Verdict::accept},      // 128 bytes
      {e_marks + acute, Encoding::utf8, Verdict::too_long},  // 129 bytes
      {"Jos" + e_acute + "\t", Encoding::utf8, Verdict::control},
      {"Ann\xc2\x9b", Encoding::utf8, Verdict::control},         // CSI, U+009B
      {"Ann\xe2\x98\x83", Encoding::utf8, Verdict::unshowable},  // a snowman
      {acute + "Ann", Encoding::utf8, Verdict::unshowable},      // a lone mark
      {"Jos\xe9", Encoding::utf8, Verdict::unshowable},          // no UTF-8
      {"\xe2\x98\x83" + std::string(11, 'a'), Encoding::utf8,
       Verdict::too_long},
      {"  ", Encoding::utf8, Verdict::blank},
      {"smith", Encoding::utf8, Verdict::accept},
  };
  for (const auto& c : cases)
    EXPECT_EQ(editor::check_name(c.typed, c.as), c.want)
        << c.typed << (c.as == Encoding::utf8 ? " (UTF-8)" : " (437)");
}

// Typed and stored alike, in either encoding.
TEST(Entry, CapitalisesOnlyALeadingLowerCaseLetter) {
  struct {
    const char* typed;
    const char* want;
  } cases[] = {
      {"smith", "Smith\n"},   {"mcDonald", "McDonald\n"},
      {"o'neil", "O'neil\n"}, {" smith", " smith\n"},
      {"Smith", "Smith\n"},   {"\xc3\xa9mile", "\xc3\xa9mile\n"},
  };
  // With the same encoding on both sides nothing is converted, so only the capital and the added
  // line feed can differ. Only the first byte is looked at, which is why " smith" keeps its small
  // s.
  for (const auto& c : cases)
    for (Encoding e : {Encoding::cp437, Encoding::utf8})
      EXPECT_EQ(editor::normalise(c.typed, e, e), c.want);
}

// A name made as F makes a typed one: the blanks after it go, the first
// lower-case letter becomes a capital; blanks before it and inside it,
// and every other byte, stay.
TEST(Entry, TypedNameDropsOnlyTheBlanksAfterIt) {
  // Blanks are taken off from the end until another byte stops it, so "Ann \r" keeps its blank. No
  // length limit applies here, and unlike normalise no line feed is added.
  struct {
    std::string typed, want;
  } cases[] = {
      {"qann ", "Qann"},
      {"Qann   ", "Qann"},
      {" lead ", " lead"},
      {"  ", ""},
      {"", ""},
      {"van der berg ", "Van der berg"},
      {"Ann\t ", "Ann\t"},         // only blanks go, not other white space
      {"Ann \r", "Ann \r"},        // nor what follows a blank
      {"Ann\xff", "Ann\xff"},      // the game's no-break space stays
      {"\xc3\xa9mile ", "\xc3\xa9mile"},
      {"a" + std::string(200, ' '), "A"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(editor::typed_name(c.typed), c.want)
        << testing::PrintToString(c.typed);
}

// A typed name and what each kind of list stores for it.
struct StoreCase {
  const char* typed;
  Encoding as;
  std::string in_437;  // into a new list and a DOS list
  // A name typed in UTF-8 keeps its own bytes here, apart from the capital; one typed in 437 is
  // converted, 82 becoming C3 A9.
  std::string in_utf8;
};

void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.typed; }

class StoreTest : public ::testing::TestWithParam<StoreCase> {};

// The list's encoding as an addition tells it from the list's start.
Encoding encoding_of(const std::string& list) {
  names::StringSource src(list);
  names::ListReader in(src);
  return names::list_encoding(in);
}

TEST_P(StoreTest, StoresInTheListsEncoding) {
  const StoreCase& c = GetParam();
  // The first DOS and UTF-8 lists differ only in how ë is written, 89 or C3 AB. The last is plain
  // ASCII, so its mark alone makes it UTF-8.
  const struct {
    const char* name;
    std::string text;
    const std::string& want;
  } lists[] = {
      {"new list", "", c.in_437},
      {"DOS list", "Adams\r\nZo\x89\r\n", c.in_437},
      {"UTF-8 list", "Adams\r\nZo\xc3\xab\r\n", c.in_utf8},
      {"UTF-8 list with its mark",
       "\xef\xbb\xbf"
       "Adams\r\n",
       c.in_utf8},
  };
  ASSERT_EQ(editor::check_name(c.typed, c.as), Verdict::accept);
  for (const auto& l : lists)
    EXPECT_EQ(editor::normalise(c.typed, c.as, encoding_of(l.text)),
              l.want + "\n")
        << l.name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, StoreTest,
    ::testing::Values(
        StoreCase{"Jos\u00e9", Encoding::utf8, "Jos\x82", "Jos\u00e9"},
        StoreCase{"Pe\u00f1a", Encoding::utf8,
                  "Pe\xa4"
                  "a",
                  "Pe\u00f1a"},
        StoreCase{"Castellano\u00e9", Encoding::utf8, "Castellano\x82",
                  "Castellano\u00e9"},
        StoreCase{"M\u00fcller", Encoding::utf8, "M\x81ller", "M\u00fcller"},
        StoreCase{"\u0141ukasz", Encoding::utf8, "Lukasz", "\u0141ukasz"},
        StoreCase{"Dvo\u0159\u00e1k", Encoding::utf8, "Dvor\xa0k",
                  "Dvo\u0159\u00e1k"},
        // As typed into a UTF-8 list: the mark stays a mark there.
        StoreCase{"Mu\u0308ller", Encoding::utf8, "M\x81ller", "Mu\u0308ller"},
        // The capital is ASCII only, and of the bytes stored.
        StoreCase{"smith", Encoding::utf8, "Smith", "Smith"},
        StoreCase{"\u00e9mile", Encoding::utf8, "\x82mile", "\u00e9mile"},
        StoreCase{"\u0142ukasz", Encoding::utf8, "Lukasz", "\u0142ukasz"},
        // 437 bytes (from a pipe or a DOS terminal).
        StoreCase{"Jos\x82", Encoding::cp437, "Jos\x82", "Jos\u00e9"},
        StoreCase{"\x82mile", Encoding::cp437, "\x82mile", "\u00e9mile"},
        StoreCase{"o'neil", Encoding::cp437, "O'neil", "O'neil"}),
    [](const auto& info) { return "n" + std::to_string(info.index); });

std::vector<std::string> entries(std::initializer_list<const char*> typed) {
  std::vector<std::string> v;
  for (const char* t : typed)
    v.push_back(editor::normalise(t, Encoding::cp437, Encoding::cp437));
  return v;
}

const std::string M(editor::kMarker);

struct OrderCase {
  const char* name;
  std::vector<std::string> typed;
  std::vector<std::string> want;
  // How often order_entries calls its callback. This is not the number of entries marked: three
  // equal names leave two markers but give 3 calls, and four equal names leave three markers and
  // give 6.
  int messages;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class OrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(OrderTest, OrdersAndMarksRepeats) {
  // A copy, since order_entries changes the table in place and the parameter is const.
  std::vector<std::string> t = GetParam().typed;
  int messages = 0;
  editor::order_entries(t, [&] { ++messages; });
  EXPECT_EQ(t, GetParam().want);
  EXPECT_EQ(messages, GetParam().messages);
}

// Entries are compared with their line feeds, so "Bo\n" comes before "Bob\n" because 0A is less
// than b. Bytes compare as unsigned: as signed chars C3 would be negative and sort before Z.
INSTANTIATE_TEST_SUITE_P(
    Algorithm, OrderTest,
    ::testing::Values(
        OrderCase{"none", {}, {}, 0},
        OrderCase{"distinct", entries({"cole", "adams", "baker"}),
                  entries({"Adams", "Baker", "Cole"}), 0},
        OrderCase{"ann_bob_ann",
                  entries({"Ann", "Bob", "Ann"}),
                  {"Ann\n", "Bob\n", M},
                  1},
        OrderCase{"case_folded_first_letter",
                  entries({"Bob", "bob"}),
                  {"Bob\n", M},
                  1},
        OrderCase{"three_equal", entries({"A", "A", "A"}), {"A\n", M, M}, 3},
        OrderCase{
            "four_equal", entries({"A", "A", "A", "A"}), {"A\n", M, M, M}, 6},
        // The count depends on the order typed, not only on the repeats.
        OrderCase{"al_bo_al_bo",
                  entries({"Al", "Bo", "Al", "Bo"}),
                  {"Al\n", "Bo\n", M, M},
                  4},
        OrderCase{"bo_al_bo_al",
                  entries({"Bo", "Al", "Bo", "Al"}),
                  {"Al\n", "Bo\n", M, M},
                  3},
        OrderCase{"al_al_bo_bo",
                  entries({"Al", "Al", "Bo", "Bo"}),
                  {"Al\n", "Bo\n", M, M},
                  3},
        OrderCase{"prefix_sorts_first", entries({"Bob", "Bo"}),
                  entries({"Bo", "Bob"}), 0},
        OrderCase{"unsigned_bytes", entries({"\xc3\xa9", "Zed", "zz"}),
                  entries({"Zed", "Zz", "\xc3\xa9"}), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Order, FullTableIsSortedWithEveryNameOnce) {
  std::vector<std::string> t;
  // 7919 and 1000 share no factor, so i from 0 to 999 gives each number below 1000 once, in mixed
  // order, and i from 1000 to 1999 gives them again: 1000 names and 1000 repeats.
  for (int i = 0; i < 2000; ++i)
    t.push_back(editor::normalise(std::to_string(i * 7919 % 1000),
                                  Encoding::cp437, Encoding::cp437));
  editor::order_entries(t, [] {});
  // This local does not hide the namespace in names::compare_bytes below, as a variable is ignored
  // in looking up a name before "::".
  std::vector<std::string> names(t.begin(), t.begin() + 1000);
  EXPECT_TRUE(std::is_sorted(t.begin(), t.end(), [](auto& a, auto& b) {
    return names::compare_bytes(a, b) < 0;
  }));
  // In a sorted range equal names would be neighbours, so finding no equal pair proves the 1000
  // names distinct.
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  for (std::size_t i = 1000; i < 2000; ++i) EXPECT_EQ(t[i], M);
}

}  // namespace
