#include "editor/entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using editor::Verdict;

TEST(Entry, ChecksLengthAndControlBytes) {
  struct {
    std::string typed;
    Verdict want;
  } cases[] = {
      {"A", Verdict::accept},
      {std::string(11, 'a'), Verdict::accept},
      {std::string(12, 'a'), Verdict::too_long},
      {std::string(40, 'a'), Verdict::too_long},
      {"Jos\xc3\xa9", Verdict::accept},  // non-ASCII bytes are kept
      {"O'Neil-Smy", Verdict::accept},
      {" lead", Verdict::accept},
      {" ", Verdict::blank},
      {"  ", Verdict::blank},
      {std::string(11, ' '), Verdict::blank},
      {std::string(12, ' '), Verdict::too_long},
      {"Ann\x1b[D", Verdict::control},  // an arrow key typed at the prompt
      {"Ann\t", Verdict::control},
      {"Ann\r", Verdict::control},
      {"A\x7f", Verdict::control},
      {std::string("A\0", 2), Verdict::control},
  };
  for (const auto& c : cases)
    EXPECT_EQ(editor::check_name(c.typed), c.want) << c.typed;
}

TEST(Entry, CapitalisesOnlyALeadingLowerCaseLetter) {
  struct {
    const char* typed;
    const char* want;
  } cases[] = {
      {"smith", "Smith\n"},   {"mcDonald", "McDonald\n"},
      {"o'neil", "O'neil\n"}, {" smith", " smith\n"},
      {"Smith", "Smith\n"},   {"\xc3\xa9mile", "\xc3\xa9mile\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(editor::normalise(c.typed), c.want);
}

std::vector<std::string> entries(std::initializer_list<const char*> typed) {
  std::vector<std::string> v;
  for (const char* t : typed) v.push_back(editor::normalise(t));
  return v;
}

const std::string M(editor::kMarker);

struct OrderCase {
  const char* name;
  std::vector<std::string> typed;
  std::vector<std::string> want;
  int messages;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class OrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(OrderTest, OrdersAndMarksRepeats) {
  std::vector<std::string> t = GetParam().typed;
  int messages = 0;
  editor::order_entries(t, [&] { ++messages; });
  EXPECT_EQ(t, GetParam().want);
  EXPECT_EQ(messages, GetParam().messages);
}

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
  for (int i = 0; i < 2000; ++i)
    t.push_back(editor::normalise(std::to_string(i * 7919 % 1000)));
  editor::order_entries(t, [] {});
  std::vector<std::string> names(t.begin(), t.begin() + 1000);
  EXPECT_TRUE(std::is_sorted(t.begin(), t.end(), [](auto& a, auto& b) {
    return editor::compare_bytes(a, b) < 0;
  }));
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  for (std::size_t i = 1000; i < 2000; ++i) EXPECT_EQ(t[i], M);
}

}  // namespace
