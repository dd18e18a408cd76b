#include "names/replacement.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "names/crlf_writer.h"
#include "sys/file.h"
#include "tests/unit/string_source.h"
#include "tests/unit/temp.h"

namespace {

// The code of what reading by the DOS rules would change (0: nothing).
int fault_of(names::ListReader& in) {
  sys::Failure f;
  return names::text_faults(in, f) ? 0 : f.err;
}

// namesf.new in the scratch folder, as the replace finds a list.
names::Place list_in(const temp::ScratchFolder& scratch) {
  names::Place place;
  place.shown = place.name = "namesf.new";
  place.folder = scratch.folder();
  return place;
}

// --- what reading would drop -------------------------------------------------

struct TextCase {
  const char* name;
  std::string text;
  int want;  // 0, sys::kAfterCtrlZ, sys::kCrAlone or sys::kOpenWhole
};

class TextCheckTest : public ::testing::TestWithParam<TextCase> {};

// Hands out one byte a read.
class ByteByByte : public names::ByteSource {
 public:
  explicit ByteByByte(std::string_view t) : t_(t) {}
  long read(char* buf, std::size_t, int&) override {
    if (t_.empty()) return 0;
    *buf = t_[0];
    t_.remove_prefix(1);
    return 1;
  }

 private:
  std::string_view t_;
};

TEST_P(TextCheckTest, SameVerdictWholeAndByteByByte) {
  const TextCase& c = GetParam();
  names::StringSource whole(c.text);
  ByteByByte bytes(c.text);
  names::ListReader a(whole), b(bytes);
  EXPECT_EQ(fault_of(a), c.want);
  EXPECT_EQ(fault_of(b), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextCheckTest,
    ::testing::Values(
        TextCase{"Empty", "", 0},
        TextCase{"DosText", "Ann\r\nBob\r\n", 0},
        TextCase{"UnixText", "Ann\nBob", 0},
        TextCase{"CtrlZAtTheEnd", "Ann\r\n\x1a", 0},
        TextCase{"LineEndsAfterCtrlZ", "Ann\r\n\x1a\r\n\n", 0},
        TextCase{"TextAfterCtrlZ",
                 "Ann\r\n\x1a"
                 "Bob\r\n",
                 sys::kAfterCtrlZ},
        TextCase{"SecondCtrlZ", "Ann\r\n\x1a\x1a", sys::kAfterCtrlZ},
        TextCase{"CrOnly", "Ann\rBob\rCy\r", sys::kCrAlone},
        TextCase{"CrOnlyBeforeCtrlZ", "Ann\rBob\r\x1a\n", sys::kCrAlone},
        // A line end of CR alone among LF lines joins two lines.
        TextCase{"StrayCrWithLf", "An\rn\nBob\n", sys::kCrAlone},
        TextCase{"CrAloneAmongLfLines", "Ann\rBob\rCy\r\nDan\r\n",
                 sys::kCrAlone},
        TextCase{"CrsBeforeTheLf", "Ann\r\r\nBob\r", 0},
        // A last line without a line end, a multiple of 24 characters
        // long: the line end an addition gives it makes a blank name.
        TextCase{"OpenLineOf24", "Ann\r\nxxxxxxxxxxxxxxxxxxxxxxxx",
                 sys::kOpenWhole},
        TextCase{"OpenLineOf48BeforeCtrlZ",
                 "Ann\r\n" + std::string(48, 'x') + "\x1a",
                 sys::kOpenWhole},
        TextCase{"OpenLineBeforeTextAfterCtrlZ",
                 "Ann\r\n" + std::string(24, 'x') + "\x1a" + "Bob",
                 sys::kOpenWhole},
        TextCase{"OpenLineOf23", "Ann\r\n" + std::string(23, 'x'),
                 0},
        TextCase{"EndedLineOf24", "Ann\r\n" + std::string(24, 'x') + "\r\n",
                 0},
        // Twelve UTF-8 letters of two bytes: 12 characters, not 24.
        TextCase{"OpenLineOf24Bytes",
                 "Ann\r\n" + [] {
                   std::string s;
                   for (int i = 0; i < 12; ++i) s += "\xc3\xa9";
                   return s;
                 }(),
                 0},
        TextCase{"CrOnlyTextOf24", std::string(24, 'x') + "\r",
                 sys::kCrAlone},
        TextCase{"MarkAfterALoneCr",
                 "\r\xef\xbb\xbf"
                 "Ann\r\n",
                 sys::kCrAlone}),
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
  const names::Place place = list_in(scratch);
  try {
    names::Change rep;
    rep.add(place, c.keep_spare ? names::Keep::spare : names::Keep::none,
            names::kWorkingTmp);
    sys::Failure f = rep.begin();
    ASSERT_EQ(f.err, 0) << f.file;
    if (c.at != UnwindCase::begun) {
      names::CrlfWriter out(rep.out(0));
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

// --- the commit
// ----------------------------------------------------------------

// A replace taken to its commit, with something done to the folder before
// it. Case table: what is done meanwhile | the state the commit leaves |
// the list afterwards.
struct CommitCase {
  const char* name;
  enum { nothing, replaced, made, spare_gone } meanwhile;
  bool had_list;
  names::Change::State state;
  const char* list;  // "": missing
};

void PrintTo(const CommitCase& c, std::ostream* os) { *os << c.name; }

class ReplaceCommits : public ::testing::TestWithParam<CommitCase> {};

// Whether a file held open can be removed and a new one made in its name
// that is still there once the old file is closed.
bool open_file_can_be_replaced(const temp::ScratchFolder& scratch) {
  const std::string probe = scratch.path("probe");
  scratch.put("probe", "old");
  sys::Handle h = sys::kNoHandle;
  sys::FileInfo info;
  if (sys::open_read(probe, h, info) != 0) return false;
  std::error_code gone;
  std::filesystem::remove(probe, gone);
  if (!gone) scratch.put("probe", "new");
  sys::close_file(h);
  const bool replaced = !gone && scratch.get("probe") == "new";
  std::filesystem::remove(probe, gone);
  return replaced;
}

TEST_P(ReplaceCommits, PutsTheNewListInPlaceOnlyOverTheOld) {
  const CommitCase& c = GetParam();
  temp::ScratchFolder scratch;
  if (c.had_list) scratch.put("namesf.new", "Ann\r\n");
  const names::Place place = list_in(scratch);
  names::Change rep;
  rep.add(place, names::Keep::spare, names::kWorkingTmp);
  sys::Failure f = rep.begin();
  ASSERT_EQ(f.err, 0) << f.file;
  names::CrlfWriter out(rep.out(0));
  out.write("Ann\nBob\n");
  ASSERT_EQ(out.finish(), 0);
  switch (c.meanwhile) {
    case CommitCase::nothing:
      break;
    case CommitCase::replaced:  // another program writes a new list
      // Where an open file can't go, or its name takes no new file while
      // it is open (Windows), or its close takes the new file with it
      // (Wine), nobody can replace the list under this program.
      if (!open_file_can_be_replaced(scratch)) {
        rep.undo();
        GTEST_SKIP() << "an open file can't be replaced by another here";
      }
      std::filesystem::remove(scratch.path("namesf.new"));
      scratch.put("namesf.new", "Other\r\n");
      break;
    case CommitCase::made:  // another program makes the list
      scratch.put("namesf.new", "Other\r\n");
      break;
    case CommitCase::spare_gone:
      std::filesystem::remove(scratch.path("working.new"));
      break;
  }
  f = rep.commit();
  EXPECT_EQ(f.err == 0, c.state == names::Change::State::done) << f.file;
  EXPECT_EQ(rep.state(), c.state);
  if (c.state != names::Change::State::done) {
    EXPECT_EQ(f.err, sys::kChanged);
    rep.undo();
  }
  EXPECT_EQ(scratch.get("namesf.new"), c.list);
  EXPECT_FALSE(std::filesystem::exists(scratch.path("working.tmp")));
  EXPECT_FALSE(std::filesystem::exists(scratch.path("working.new")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceCommits,
    ::testing::Values(
        CommitCase{"Plain", CommitCase::nothing, true,
                   names::Change::State::done, "Ann\r\nBob\r\n"},
        CommitCase{"NewList", CommitCase::nothing, false,
                   names::Change::State::done, "Ann\r\nBob\r\n"},
        CommitCase{"SpareRemovedMeanwhile", CommitCase::spare_gone, true,
                   names::Change::State::done, "Ann\r\nBob\r\n"},
        // Another program's list is never written over.
        CommitCase{"ListReplacedMeanwhile", CommitCase::replaced, true,
                   names::Change::State::open, "Other\r\n"},
        CommitCase{"ListMadeMeanwhile", CommitCase::made, false,
                   names::Change::State::open, "Other\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The new list has the old one's permissions, whatever the umask.
TEST(ReplaceCommits, KeepsTheListsMode) {
  temp::ScratchFolder scratch;
  scratch.put("namesf.new", "Ann\r\n");
  namespace fs = std::filesystem;
  const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write |
                         fs::perms::group_read | fs::perms::group_write |
                         fs::perms::others_read;
  fs::permissions(scratch.path("namesf.new"), mode);
  // A system without Unix modes (Windows) keeps none of them.
  if (fs::status(scratch.path("namesf.new")).permissions() != mode)
    GTEST_SKIP() << "no permission bits here";
  const names::Place place = list_in(scratch);
  names::Change rep;
  rep.add(place, names::Keep::spare, names::kWorkingTmp);
  sys::Failure f = rep.begin();
  ASSERT_EQ(f.err, 0) << f.file;
  names::CrlfWriter out(rep.out(0));
  ASSERT_EQ(out.finish(), 0);
  f = rep.commit();
  ASSERT_EQ(f.err, 0) << f.file;
  EXPECT_EQ(fs::status(scratch.path("namesf.new")).permissions(), mode);
}

}  // namespace
