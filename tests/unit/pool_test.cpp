#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "names/list_reader.h"
#include "pool/draws.h"
#include "pool/random.h"
#include "pool/records.h"
#include "reference/order_exchange.h"
#include "tests/unit/string_source.h"

namespace {

using pool::Random;

TEST(Random, KnownSequenceAndReseeding) {
  Random rng;
  rng.seed(1);
  std::vector<int> got;
  for (int i = 0; i < 5; ++i) got.push_back(rng.next());
  EXPECT_EQ(got, (std::vector<int>{346, 130, 10982, 1090, 11656}));
  // Seeding clears the upper half of the state: the sequence restarts.
  rng.seed(1);
  EXPECT_EQ(rng.next(), 346);
  // Both ends are allowed: 32767 is a legal value, and it is the one that makes the draw formula
  // overshoot. ASSERT ends the test at the first bad value instead of reporting up to 100000 of
  // them.
  for (int i = 0; i < 100000; ++i) {
    int v = rng.next();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 32767);
  }
}

struct DrawCase {
  const char* name;
  std::uint16_t seed;
  std::uint16_t maxnum;
  std::uint16_t want_first;
};

// GoogleTest finds this overload through the type's namespace and prints the case's name in place
// of its raw bytes.
void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }

class DrawTest : public ::testing::TestWithParam<DrawCase> {};

TEST_P(DrawTest, FirstDraw) {
  Random rng;
  rng.seed(GetParam().seed);
  std::uint16_t e[1];
  pool::draw(rng, GetParam().maxnum, e, 1);
  EXPECT_EQ(e[0], GetParam().want_first);
}

INSTANTIATE_TEST_SUITE_P(
    Formula, DrawTest,
    ::testing::Values(
        // 346 / 32767 of 3 lines, plus one: line 1.
        DrawCase{"seed1", 1, 3, 1},
        // 1057 / 32767 is rounded to single precision before the product:
        // 31 x q + 1 truncates to 1 (in double throughout it would be 2).
        DrawCase{"single_precision_quotient", 1517, 31, 1},
        // The generator's 32767 gives maxnum + 1, stored as maxnum.
        DrawCase{"top_value_clamped", 3501, 7, 7},
        DrawCase{"top_value_clamped_at_cap", 3501, 65500, 65500}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Draws, StayWithinOneToMaxnum) {
  for (std::uint16_t maxnum : {1, 2, 3, 8849, 65500}) {
    Random rng;
    rng.seed(maxnum);
    std::vector<std::uint16_t> e(pool::kEntries);
    pool::draw(rng, maxnum, e.data(), e.size());
    EXPECT_GE(*std::min_element(e.begin(), e.end()), 1);
    EXPECT_LE(*std::max_element(e.begin(), e.end()), maxnum);
    if (maxnum <= 3) {
      EXPECT_EQ(*std::min_element(e.begin(), e.end()), 1);
      EXPECT_EQ(*std::max_element(e.begin(), e.end()), maxnum);
    }
  }
}

// Both orderings give the sorted table and report every position once,
// in order.
// The names a draw can give, from the generator's every value. Case
// table: names in the list | how many can be drawn.
TEST(Reach, EveryNameUpTo32766) {
  const struct {
    std::uint16_t names;
    std::uint32_t drawn;
  } cases[] = {
      {0, 0},
      {1, 1},
      {3839, 3839},
      {32766, 32766},
      // Single precision rounds some values together at 32767.
      {32767, 31231},
      {32768, 32767},
      {57480, 32768},
      {65500, 32768},
  };
  for (const auto& c : cases) {
    pool::Reach r(c.names);
    EXPECT_EQ(r.count(), c.drawn) << c.names;
    EXPECT_EQ(names::drawn_count(c.names), c.drawn) << c.names;
    std::uint32_t n = 0;
    for (std::uint32_t k = 0; k <= c.names + 1u; ++k) n += r.drawn(k);
    EXPECT_EQ(n, c.drawn) << c.names;
    EXPECT_FALSE(r.drawn(0));
    EXPECT_FALSE(r.drawn(c.names + 1u));
  }
  // What the build draws from a long list lies within its reach.
  pool::Random rng;
  rng.seed(7);
  std::vector<std::uint16_t> e(14900);
  pool::draw(rng, 57480, e.data(), e.size());
  pool::Reach r(57480);
  for (std::uint16_t n : e) EXPECT_TRUE(r.drawn(n)) << n;
}

// The count the build takes without drawing agrees with the draws on
// lists up to the longest one drawn whole (spread, and the last few
// sizes) and just past it.
TEST(Reach, CountWithoutDrawsAgrees) {
  std::vector<std::uint16_t> sizes;
  for (std::uint32_t n = 2; n < names::kAllDrawn; n += 331)
    sizes.push_back(static_cast<std::uint16_t>(n));
  for (std::uint32_t n = names::kAllDrawn - 4; n <= names::kAllDrawn + 3; ++n)
    sizes.push_back(static_cast<std::uint16_t>(n));
  for (std::uint16_t n : sizes)
    EXPECT_EQ(names::drawn_count(n), pool::Reach(n).count()) << n;
}

TEST(Ordering, CountingSortMatchesExchangeSort) {
  std::mt19937 gen(7);
  for (std::size_t n : {0u, 1u, 5u, 14808u}) {
    std::vector<std::uint16_t> a(n);
    // The remainder runs from 0 to 65500, so the ordering is tried on 0 as well, which a draw does
    // not give.
    for (auto& v : a) v = static_cast<std::uint16_t>(gen() % 65501);
    if (n == 5) {
      a = {3, 1, 3, 2, 1};
    }
    // Copied before the first ordering, because order_draws sorts its array in place.
    std::vector<std::uint16_t> b = a;
    std::vector<std::size_t> pa, pb;
    pool::order_draws(a.data(), n, [&](std::size_t i) { pa.push_back(i); });
    reference::order_exchange(b.data(), n,
                              [&](std::size_t i) { pb.push_back(i); });
    EXPECT_EQ(a, b);
    EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
    EXPECT_EQ(pa, pb);
    // The size has to be settled before pa is indexed up to n. With n = 0 neither ordering may
    // report a position.
    ASSERT_EQ(pa.size(), n);
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(pa[i], i);
    if (n == 5) {
      EXPECT_EQ(a, (std::vector<std::uint16_t>{1, 1, 2, 3, 3}));
    }
  }
}

// The expected record: the name, then zero bytes up to the width. A name of exactly the width gets
// no zero at all.
std::string rec(const std::string& name, std::size_t w) {
  std::string r = name;
  r.resize(w, '\0');
  return r;
}

struct PassCase {
  const char* name;
  std::string file;
  std::vector<std::uint16_t> entry;
  std::size_t width;
  std::vector<std::string> want;  // names of the records, in order
  bool whole;
};

void PrintTo(const PassCase& c, std::ostream* os) { *os << c.name; }

class WritePassTest : public ::testing::TestWithParam<PassCase> {};

TEST_P(WritePassTest, FormsTheDrawnRecords) {
  const PassCase& c = GetParam();
  names::StringSource src(c.file);
  names::ListReader in(src);
  std::string table;
  ASSERT_EQ(
      pool::write_pass(in, c.entry.data(), c.entry.size(), c.width, table),
      c.whole);
  // A pass that runs out of lines reports false, and what it left in the table is not checked.
  if (!c.whole) return;
  std::string want;
  for (const auto& n : c.want) want += rec(n, c.width);
  EXPECT_EQ(table, want);
}

// A line of 30 bytes is read as pieces of 24 and 6, each with its own number. So draws 1 and 2
// both come from the x line, the first cut to 14 bytes, and "Al" is number 3.
INSTANTIATE_TEST_SUITE_P(
    Pass, WritePassTest,
    ::testing::Values(
        PassCase{"repeats_adjacent",
                 "Ann\r\nBob\r\nCy\r\n",
                 {1, 1, 2, 3, 3},
                 12,
                 {"Ann", "Ann", "Bob", "Cy", "Cy"},
                 true},
        PassCase{"skips_undrawn_lines",
                 "Ann\nBob\nCy\nDee\n",
                 {2, 4},
                 14,
                 {"Bob", "Dee"},
                 true},
        PassCase{"single_line_fills_table",
                 "Solo\n",
                 {1, 1, 1, 1},
                 12,
                 {"Solo", "Solo", "Solo", "Solo"},
                 true},
        PassCase{
            "blank_line_is_zeros", "Ann\n\nCy\n", {2, 3}, 12, {"", "Cy"}, true},
        PassCase{"pieces_of_a_long_line",
                 std::string(30, 'x') + "\nAl\n",
                 {1, 2, 3},
                 14,
                 {std::string(14, 'x'), "xxxxxx", "Al"},
                 true},
        PassCase{"file_shorter_than_draws", "Ann\n", {1, 2}, 12, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
