#include "names/change.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "names/crlf_writer.h"
#include "sys/file.h"
#include "tests/unit/temp.h"

namespace {

namespace fs = std::filesystem;

// --- the record
// ----------------------------------------------------------------

const char kHead[] = "varniko change of lists\n";

struct RecordCase {
  const char* name;
  std::string body;  // after the head
  bool ok;
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class ChangeRecords : public ::testing::TestWithParam<RecordCase> {};

TEST_P(ChangeRecords, ReadsOnlyAWholeRecord) {
  const RecordCase& c = GetParam();
  names::ChangeRecord r;
  EXPECT_EQ(names::parse_record(kHead + c.body, r), c.ok);
  if (!c.ok) return;
  // What is read writes back to the same record.
  names::ChangeRecord again;
  ASSERT_TRUE(names::parse_record(names::format_record(r), again));
  ASSERT_EQ(again.items.size(), r.items.size());
  EXPECT_EQ(again.phase, r.phase);
  for (std::size_t k = 0; k < r.items.size(); ++k) {
    EXPECT_EQ(again.items[k].folder, r.items[k].folder);
    EXPECT_EQ(again.items[k].old, r.items[k].old);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangeRecords,
    ::testing::Values(
        RecordCase{"Begun", "begun\n.\tNAMESF.NEW\tworking.tmp\tNAMESF.OLD\n",
                   true},
        RecordCase{"TwoLists",
                   "committing\n.\tNAMESF.NEW\tworking.tmp\tNAMESF.OLD\n"
                   "../league\tlast.txt\tworking.tm2\t\n",
                   true},
        RecordCase{"NothingKept", "committing\n.\tNAMESF.NEW\tworking.tmp\t\n",
                   true},
        RecordCase{"CutInALine", "begun\n.\tNAMESF.NEW\tworking.t", false},
        RecordCase{"CutAfterThePhase", "committing\n", false},
        RecordCase{"NoPhase", "", false},
        RecordCase{"UnknownPhase", "done\n.\tNAMESF.NEW\tworking.tmp\t\n",
                   false},
        RecordCase{"NoTemporaryName", "begun\n.\tNAMESF.NEW\n", false},
        RecordCase{"AFieldTooMany", "begun\n.\ta\tb\tc\td\n", false},
        RecordCase{"TheListAsItsOwnTemp", "begun\n.\ta\ta\t\n", false},
        RecordCase{"TheListAsItsOwnOld", "begun\n.\ta\tb\ta\n", false},
        RecordCase{"ACarriageReturn", "begun\n.\ta\tb\tc\r\n", false},
        RecordCase{"ThreeLists", "begun\n.\ta\tt\t\n.\tb\tt\t\n.\tc\tt\t\n",
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChangeRecords, NeedsItsHead) {
  names::ChangeRecord r;
  EXPECT_FALSE(names::parse_record("begun\n.\ta\tb\t\n", r));
}

// --- a change of two lists, stopped and settled
// ------------------------------------

// Runs with the scratch folder as the game folder, the record's place.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) : was_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~InFolder() { fs::current_path(was_); }

 private:
  fs::path was_;
};

names::Place list(names::List l, const char* name) {
  names::Place p;
  p.list = l;
  p.shown = p.name = name;
  p.folder = ".";
  return p;
}

std::vector<std::string> files(const temp::ScratchFolder& scratch) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(scratch.folder()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A change that a kill stops: never destroyed, as a killed run's never is
// (kept where a leak check still finds it).
names::Change* killed_change() {
  static auto* killed = new std::deque<names::Change>;
  return &killed->emplace_back();
}

// A change of both lists, each kept as .OLD, taken to a step and left
// there as a kill would leave it (the object never goes: its files are
// what the disk holds). Then a start settles it. Case table: the last
// step done | whether the lists come out new.
struct StopCase {
  const char* name;
  enum { begun, written, committing } at;
  bool finished;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class ChangeStops : public ::testing::TestWithParam<StopCase> {};

TEST_P(ChangeStops, ASettleLeavesBothOldOrBothNew) {
  const StopCase& c = GetParam();
  temp::ScratchFolder scratch;
  InFolder here(scratch.folder());
  scratch.put("NAMESF.NEW", "Ann\r\n");
  scratch.put("NAMESL.NEW", "Smith\r\n");
  {
    names::Change* change = killed_change();
    change->add(list(names::List::first, "NAMESF.NEW"), names::Keep::old,
                names::kWorkingTmp, "NAMESF.OLD");
    change->add(list(names::List::last, "NAMESL.NEW"), names::Keep::old,
                names::kWorkingTmp2, "NAMESL.OLD");
    sys::Failure f = change->begin();
    ASSERT_EQ(f.err, 0) << f.file;
    if (c.at != StopCase::begun) {
      for (std::size_t i = 0; i < 2; ++i) {
        names::CrlfWriter out(change->out(i));
        out.write(i == 0 ? "Bob\n" : "Jones\n");
        ASSERT_EQ(out.finish(), 0);
      }
    }
    // A kill closes the files it held open.
    for (std::size_t i = 0; i < 2; ++i) sys::close_file(change->out(i));
    if (c.at == StopCase::committing) {
      // The record says committing and the first list is in place: what
      // a kill between the two renames leaves.
      const std::string text = scratch.get("working.chg");
      names::ChangeRecord r;
      ASSERT_TRUE(names::parse_record(text, r));
      r.phase = names::ChangeRecord::Phase::committing;
      scratch.put("working.chg", names::format_record(r));
      fs::rename(scratch.path("working.tmp"), scratch.path("NAMESF.NEW"));
    }
  }
  std::vector<std::string> notices;
  const sys::Failure f = names::settle_change(notices);
  ASSERT_EQ(f.err, 0) << f.file;
  ASSERT_EQ(notices.size(), 1u);
  if (c.finished) {
    EXPECT_EQ(scratch.get("NAMESF.NEW"), "Bob\r\n");
    EXPECT_EQ(scratch.get("NAMESL.NEW"), "Jones\r\n");
    EXPECT_EQ(scratch.get("NAMESF.OLD"), "Ann\r\n");
    EXPECT_EQ(scratch.get("NAMESL.OLD"), "Smith\r\n");
  } else {
    EXPECT_EQ(files(scratch),
              (std::vector<std::string>{"NAMESF.NEW", "NAMESL.NEW"}));
    EXPECT_EQ(scratch.get("NAMESF.NEW"), "Ann\r\n");
    EXPECT_EQ(scratch.get("NAMESL.NEW"), "Smith\r\n");
  }
  EXPECT_FALSE(fs::exists(scratch.path("working.chg")));
  EXPECT_FALSE(fs::exists(scratch.path("working.tmp")));
  EXPECT_FALSE(fs::exists(scratch.path("working.tm2")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangeStops,
    ::testing::Values(StopCase{"AfterTheOldNames", StopCase::begun, false},
                      StopCase{"AfterTheNewLists", StopCase::written, false},
                      StopCase{"BetweenTheRenames", StopCase::committing,
                               true}),
    [](const auto& info) { return std::string(info.param.name); });

// A record that is not one is refused, named, and left for the player.
TEST(ChangeStops, ADamagedRecordIsRefused) {
  temp::ScratchFolder scratch;
  InFolder here(scratch.folder());
  scratch.put("working.chg", "varniko change of lists\nbeg");
  std::vector<std::string> notices;
  const sys::Failure f = names::settle_change(notices);
  EXPECT_NE(f.err, 0);
  EXPECT_NE(f.what.find("working.chg is not a record"), std::string::npos)
      << f.what;
  EXPECT_TRUE(fs::exists(scratch.path("working.chg")));
}

// --- steps out of turn
// ---------------------------------------------------------

// Each step taken in a state it can't follow ends the run, status 255,
// naming the step and the state, in every build.
TEST(ChangeSteps, AStepOutOfTurnEndsTheRun) {
  EXPECT_EXIT(
      {
        names::Change c;
        c.commit();
      },
      ::testing::ExitedWithCode(255), "commit.*fresh");
  EXPECT_EXIT(
      {
        temp::ScratchFolder scratch;
        names::Change c;
        names::Place p;
        p.shown = p.name = "namesf.new";
        p.folder = scratch.folder();
        c.add(p, names::Keep::spare, names::kWorkingTmp);
        c.begin();
        c.begin();
      },
      ::testing::ExitedWithCode(255), "begin.*open");
}

}  // namespace
