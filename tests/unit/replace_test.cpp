#include "names/replace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "tests/unit/temp.h"

namespace {

using names::LeftoverRule;
using names::ListLines;
using names::TextCheck;
using names::Unmergeable;

// --- what reading would drop -------------------------------------------------

struct TextCase {
  const char* name;
  std::string text;
  Unmergeable want;
};

class TextCheckTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextCheckTest, SameVerdictWholeAndByteByByte) {
  const TextCase& c = GetParam();
  TextCheck whole, bytes;
  whole.feed(c.text.data(), c.text.size());
  for (char ch : c.text) bytes.feed(&ch, 1);
  EXPECT_EQ(whole.verdict(), c.want);
  EXPECT_EQ(bytes.verdict(), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextCheckTest,
    ::testing::Values(
        TextCase{"Empty", "", Unmergeable::none},
        TextCase{"DosText", "Ann\r\nBob\r\n", Unmergeable::none},
        TextCase{"UnixText", "Ann\nBob", Unmergeable::none},
        TextCase{"CtrlZAtTheEnd", "Ann\r\n\x1a", Unmergeable::none},
        TextCase{"LineEndsAfterCtrlZ", "Ann\r\n\x1a\r\n\n", Unmergeable::none},
        TextCase{"TextAfterCtrlZ",
                 "Ann\r\n\x1a"
                 "Bob\r\n",
                 Unmergeable::after_ctrl_z},
        TextCase{"SecondCtrlZ", "Ann\r\n\x1a\x1a", Unmergeable::after_ctrl_z},
        TextCase{"CrOnly", "Ann\rBob\rCy\r", Unmergeable::cr_only},
        TextCase{"CrOnlyBeforeCtrlZ", "Ann\rBob\r\x1a\n", Unmergeable::cr_only},
        TextCase{"StrayCrWithLf", "An\rn\nBob\n", Unmergeable::none}),
    [](const auto& info) { return std::string(info.param.name); });

// --- how a leftover working.new is judged
// -------------------------------------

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

// --- a replace that an exception unwinds -------------------------------------

// An allocation that fails midway through a replace unwinds through it:
// the list is left as it was, in its place, and no working file is left.
// Case table: where the unwinding starts | whether a list was there | the
// old list's second name kept (an addition) or not (a leftover's merge).
struct UnwindCase {
  const char* name;
  enum { begun, written, synced } at;
  bool had_list;
  bool keep_spare;
};

void PrintTo(const UnwindCase& c, std::ostream* os) { *os << c.name; }

class ReplaceUnwinds : public ::testing::TestWithParam<UnwindCase> {};

TEST_P(ReplaceUnwinds, LeavesTheListAsItWas) {
  const UnwindCase& c = GetParam();
  temp::ScratchFolder scratch;
  const std::string old = "Ann\r\nCole\r\n";
  if (c.had_list) scratch.put("namesf.new", old);
  names::Place place;
  place.shown = place.name = "namesf.new";
  place.folder = scratch.folder();
  try {
    names::Replacement rep(place, c.keep_spare);
    names::Failure f;
    names::Replacement::Step step;
    ASSERT_EQ(rep.begin(f, step), 0) << f.file;
    if (c.at != UnwindCase::begun) {
      names::CrlfWriter out(rep.out());
      out.write("Ann\nBob\n");
      if (c.at == UnwindCase::synced) {
        ASSERT_EQ(out.finish(), 0);
      }
    }
    throw std::bad_alloc();
  } catch (const std::bad_alloc&) {
  }
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(scratch.folder()))
    left.push_back(e.path().filename().string());
  EXPECT_EQ(left, c.had_list ? std::vector<std::string>{"namesf.new"}
                             : std::vector<std::string>{});
  if (c.had_list) {
    EXPECT_EQ(scratch.get("namesf.new"), old);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceUnwinds,
    ::testing::Values(
        UnwindCase{"AfterBegin", UnwindCase::begun, true, true},
        UnwindCase{"WhileWriting", UnwindCase::written, true, true},
        UnwindCase{"BeforeTheCommit", UnwindCase::synced, true, true},
        UnwindCase{"NoListYet", UnwindCase::written, false, true},
        UnwindCase{"LeftoverMerge", UnwindCase::written, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
