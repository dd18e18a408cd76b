#include "names/recovery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using names::LeftoverRule;
using names::ListLines;

// How a leftover working.new is judged.

ListLines in_place(std::vector<std::uint64_t> lines, bool same = false) {
  ListLines l;
  l.lines = std::move(lines);
  l.same_file = same;
  return l;
}

ListLines gone() {
  ListLines l;
  l.missing = true;
  return l;
}

struct LeftoverCase {
  const char* name;
  std::vector<std::uint64_t> mine;
  std::vector<ListLines> lists;
  LeftoverRule rule;
  std::size_t list;
};

class JudgeLeftover : public ::testing::TestWithParam<LeftoverCase> {};

TEST_P(JudgeLeftover, Rule) {
  const LeftoverCase& c = GetParam();
  names::LeftoverVerdict v = names::judge_leftover(c.mine, c.lists);
  EXPECT_EQ(v.rule, c.rule);
  if (v.rule != LeftoverRule::keep) {
    EXPECT_EQ(v.list, c.list);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JudgeLeftover,
    ::testing::Values(
        // Every line in one list: a spare copy of that one, even when the
        // other list is missing (it must not take the first list's names).
        LeftoverCase{"WithinFirst",
                     {1, 3},
                     {in_place({1, 2, 3}), in_place({9})},
                     LeftoverRule::spare,
                     0},
        LeftoverCase{"WithinSecond",
                     {9},
                     {in_place({1, 2}), in_place({8, 9})},
                     LeftoverRule::spare,
                     1},
        LeftoverCase{"WithinOneOtherMissing",
                     {1, 3},
                     {in_place({1, 2, 3}), gone()},
                     LeftoverRule::spare,
                     0},
        LeftoverCase{"SecondName",
                     {1, 4},
                     {in_place({1}, true), in_place({2})},
                     LeftoverRule::spare,
                     0},
        LeftoverCase{"EmptyIsASpare",
                     {},
                     {in_place({1}), in_place({2})},
                     LeftoverRule::spare,
                     0},
        // Lines split over both lists are no copy of either.
        LeftoverCase{"SplitOverBoth",
                     {1, 9},
                     {in_place({1}), in_place({9})},
                     LeftoverRule::merge,
                     0},
        // The one missing list, moved aside.
        LeftoverCase{"OneMissing",
                     {7},
                     {in_place({1, 2}), gone()},
                     LeftoverRule::put_back,
                     1},
        LeftoverCase{
            "OnlyListMissing", {7}, {gone()}, LeftoverRule::put_back, 0},
        // Names no list has: into the list that shares the most.
        LeftoverCase{"CutShortList",
                     {1, 2, 3, 4},
                     {in_place({9}), in_place({1})},
                     LeftoverRule::merge,
                     1},
        LeftoverCase{"SharesNothing",
                     {5},
                     {in_place({1}), in_place({2})},
                     LeftoverRule::merge,
                     0},
        // Both missing: no way to tell which it was.
        LeftoverCase{
            "BothMissing", {5}, {gone(), gone()}, LeftoverRule::keep, 0},
        LeftoverCase{"NoListHere", {5}, {}, LeftoverRule::keep, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
