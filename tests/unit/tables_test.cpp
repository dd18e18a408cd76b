// The backup, the journal and the restore on real files, in a scratch
// game folder: what each step leaves in SHELL.VOL and beside it, what a
// journal found at a start does to a SHELL.VOL in each state, and what
// each step does when a call fails (through FileCalls that fail it).
#include "pool/tables.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/unit/temp.h"

namespace {

using pool::kFirstTable;
using pool::kLastTable;
using pool::kShellSize;
using What = pool::Settled;

// A SHELL.VOL of n bytes, each differing from its neighbours.
std::string pattern(std::uint64_t n, char salt = 0) {
  std::string f(n, '\0');
  for (std::uint64_t i = 0; i < n; ++i)
    f[i] = static_cast<char>((i * 131 + i / 251 + salt) % 256);
  return f;
}

// What a build writes: the first table all fill, the last all fill + 1
// (none when whole is false).
std::vector<std::string> tables_of(char fill, bool whole) {
  std::vector<std::string> t = {
      std::string(static_cast<std::size_t>(kFirstTable.size), fill)};
  if (whole)
    t.emplace_back(static_cast<std::size_t>(kLastTable.size),
                   static_cast<char>(fill + 1));
  return t;
}

std::vector<pool::RestoreWrite> writes_of(const std::vector<std::string>& t) {
  std::vector<pool::RestoreWrite> w = {{kFirstTable.offset, t[0]}};
  if (t.size() > 1) w.push_back({kLastTable.offset, t[1]});
  return w;
}

// Those writes made to a SHELL.VOL held in memory.
std::string built(std::string f, char fill, bool whole = true) {
  const std::vector<std::string> tables = tables_of(fill, whole);
  for (const pool::RestoreWrite& w : writes_of(tables)) {
    if (f.size() < w.offset + w.bytes.size())
      f.resize(w.offset + w.bytes.size(), '\0');
    f.replace(w.offset, w.bytes.size(), w.bytes);
  }
  return f;
}

// SHELL.VOL with the bytes of to from offset from on, and its length:
// a write torn there leaves a's bytes before and to's after.
std::string spliced(const std::string& a, const std::string& to,
                    std::size_t from) {
  return a.substr(0, from) + to.substr(std::min(from, to.size()));
}

std::string flipped(std::string f, std::size_t at) {
  f[at] = static_cast<char>(f[at] ^ 1);
  return f;
}

class Tables : public ::testing::Test {
 protected:
  std::string folder() const { return scratch_.folder(); }
  std::string path(const char* name) const { return scratch_.path(name); }
  std::string shell() const { return path("SHELL.VOL"); }

  void put(const char* name, const std::string& bytes) const {
    scratch_.put(name, bytes);
  }
  std::string get(const char* name) const { return scratch_.get(name); }
  bool has(const char* name) const {
    std::error_code ignored;
    return std::filesystem::symlink_status(path(name), ignored).type() !=
           std::filesystem::file_type::not_found;
  }

  // What a build does to SHELL.VOL: grows it to hold the tables and
  // writes them; stopped after the first when whole is false.
  void build(char fill, bool whole = true) {
    put("SHELL.VOL", built(get("SHELL.VOL"), fill, whole));
  }

  // Begins the journal of that build on SHELL.VOL as it is now.
  bool begin(pool::Journal& j, char fill, bool whole = true) {
    sys::Handle h;
    sys::FileInfo info;
    EXPECT_EQ(sys::open_update(shell(), h, info), 0);
    sys::Failure e;
    const std::vector<std::string> t = tables_of(fill, whole);
    bool ok = j.begin(h, info.size, writes_of(t), std::nullopt, e);
    EXPECT_TRUE(ok) << e.file << ": " << e.err << " " << e.why;
    sys::close_file(h);
    return ok;
  }

  // The journal a build that was killed leaves, for SHELL.VOL as it is
  // now; SHELL.VOL stays as it is.
  std::string journal_of(char fill, bool whole = true) {
    {
      pool::Journal j(folder(), shell(), folder());
      begin(j, fill, whole);
    }
    std::string journal = get("rookies.jnl");
    std::remove(path("rookies.jnl").c_str());
    return journal;
  }

  // What settle_journal() did, and why.
  struct Settled {
    What what;
    std::string why;
  };
  Settled settle(pool::FileCalls& io = pool::system_calls()) {
    std::string journal;
    sys::Failure e;
    const What what = pool::settle_journal(folder(), shell(), journal, e, io);
    EXPECT_NE(what, What::failed) << e.file << ": " << e.err << " " << e.why;
    return {what, e.why};
  }

  bool restore(pool::RestorePlan& plan, sys::Failure& e, pool::Undo& undo,
               pool::FileCalls& io = pool::system_calls()) {
    return pool::restore_backup(folder(), folder(), shell(), plan, e, undo, io);
  }

  // The snapshot in a file of the folder.
  pool::Snapshot snapshot(const char* name, pool::SnapshotKind kind) const {
    pool::Snapshot s;
    std::string why;
    EXPECT_TRUE(pool::decode_snapshot(get(name), kind, s, why))
        << name << ": " << why;
    return s;
  }

  void expect_tables_of(const pool::Snapshot& s, const std::string& shell) {
    EXPECT_EQ(s.shell_size, shell.size());
    EXPECT_TRUE(
        s.first ==
        shell.substr(std::min<std::size_t>(kFirstTable.offset, shell.size()),
                     pool::present(kFirstTable, shell.size())));
    EXPECT_TRUE(
        s.last ==
        shell.substr(std::min<std::size_t>(kLastTable.offset, shell.size()),
                     pool::present(kLastTable, shell.size())));
  }

 private:
  temp::ScratchFolder scratch_;
};

// The first build keeps the tables in the backup, which later builds leave
// as it is; each build's journal holds the tables of just before it and
// what the build makes of them, and goes at the commit.
TEST_F(Tables, FirstBuildKeepsTheTablesLaterOnesLeaveThem) {
  const std::string before = pattern(kShellSize);
  put("SHELL.VOL", before);
  {
    pool::Journal j(folder(), shell(), folder());
    ASSERT_TRUE(begin(j, 'a'));
    EXPECT_TRUE(j.backed_up());
    EXPECT_TRUE(j.active());
    expect_tables_of(snapshot("rookies.bak", pool::SnapshotKind::backup),
                     before);
    const pool::Snapshot s =
        snapshot("rookies.jnl", pool::SnapshotKind::journal);
    expect_tables_of(s, before);
    ASSERT_TRUE(s.change);
    EXPECT_EQ(s.change->new_size, kShellSize);
    EXPECT_EQ(s.change->prefix_crc,
              pool::crc32(std::string_view(before).substr(0, 293020)));
    EXPECT_FALSE(has("rookies.tmp"));
    build('a');
    sys::Failure e;
    EXPECT_TRUE(j.commit(e));
    EXPECT_FALSE(has("rookies.jnl"));
  }
  const std::string backup = get("rookies.bak");
  const std::string after = get("SHELL.VOL");
  pool::Journal j(folder(), shell(), folder());
  ASSERT_TRUE(begin(j, 'c'));
  EXPECT_FALSE(j.backed_up());
  EXPECT_EQ(get("rookies.bak"), backup);
  expect_tables_of(snapshot("rookies.jnl", pool::SnapshotKind::journal), after);
}

class RollBack : public Tables,
                 public ::testing::WithParamInterface<std::uint64_t> {};

// Whatever the build had written, and however far it had grown SHELL.VOL,
// the rollback gives back its bytes and its length; a rollback stopped
// midway and run again by the next start does the same.
TEST_P(RollBack, GivesBackTheBytesAndTheLength) {
  const std::string before = pattern(GetParam());
  for (bool whole : {false, true}) {
    put("SHELL.VOL", before);
    pool::Journal j(folder(), shell(), folder());
    ASSERT_TRUE(begin(j, 'a', whole));
    build('a', whole);
    sys::Failure e;
    ASSERT_TRUE(j.roll_back(e)) << e.file << ": " << e.err;
    EXPECT_EQ(e.err, 0);
    EXPECT_TRUE(get("SHELL.VOL") == before) << "whole build: " << whole;
    EXPECT_FALSE(has("rookies.jnl"));
    EXPECT_FALSE(j.active());
  }
  // A journal left by a build that was killed while it wrote is rolled
  // back by the next start, as often as it takes.
  const std::string journal = journal_of('b');
  for (int start = 0; start < 2; ++start) {
    build('b');
    put("SHELL.VOL", spliced(get("SHELL.VOL"), before, 4096 * 120 + 512));
    put("rookies.jnl", journal);
    const Settled done = settle();
    EXPECT_EQ(done.what, What::rolled_back) << done.why;
    EXPECT_TRUE(get("SHELL.VOL") == before);
    EXPECT_FALSE(has("rookies.jnl"));
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, RollBack,
                         ::testing::Values(1000, 300000, 470730, kShellSize,
                                           kShellSize + 100));

// A journal that fails its check was cut while it was written, before any
// table byte changed: it goes, and SHELL.VOL stays as it is. Found in
// capitals too.
TEST_F(Tables, ACutJournalIsOnlyRemoved) {
  put("SHELL.VOL", pattern(kShellSize));
  const std::string journal = journal_of('a');
  const std::string now = pattern(kShellSize, 7);
  put("SHELL.VOL", now);
  for (std::size_t cut :
       {std::size_t{0}, std::size_t{40}, std::size_t{80}, std::size_t{91},
        journal.size() / 2, journal.size() - 1}) {
    put("ROOKIES.JNL", journal.substr(0, cut));
    const Settled done = settle();
    EXPECT_EQ(done.what, What::removed) << cut;
    EXPECT_EQ(done.why, cut ? "cut short" : "empty");
    EXPECT_TRUE(get("SHELL.VOL") == now) << cut;
    EXPECT_FALSE(has("ROOKIES.JNL")) << cut;
  }
  EXPECT_EQ(settle().what, What::none);
}

// --- a journal found at a start, and SHELL.VOL as it is then -----------------

struct FitCase {
  const char* name;
  std::uint64_t size;  // SHELL.VOL's length before the build
  bool whole;          // the build writes both tables
  // SHELL.VOL at the next start, from what it was before the build and
  // what the build makes of it.
  std::function<std::string(const std::string& before,
                            const std::string& after)>
      now;
  What what;    // what the start does
  bool undone;  // SHELL.VOL is then as before the build (else as it was)
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class Fits : public Tables, public ::testing::WithParamInterface<FitCase> {};

// A journal is put back into the SHELL.VOL its build was changing: of a
// length the build gives, with the bytes before the tables as they were
// and those it grew by outside them zero, whatever its tables hold (old,
// new, or torn inside a block); it only goes where they hold all the new
// bytes. Any other SHELL.VOL is left as it is, length and bytes, and the
// journal is moved aside, replacing an older one.
TEST_P(Fits, PutBackIntoTheFileItsBuildWasChanging) {
  const FitCase& c = GetParam();
  const std::string before = pattern(c.size);
  put("SHELL.VOL", before);
  const std::string journal = journal_of('a', c.whole);
  const std::string now = c.now(before, built(before, 'a', c.whole));
  put("SHELL.VOL", now);
  put("rookies.jnl", journal);
  put("rookies.jnl.bad", "an older one");
  const Settled done = settle();
  EXPECT_EQ(done.what, c.what) << done.why;
  EXPECT_TRUE(get("SHELL.VOL") == (c.undone ? before : now));
  EXPECT_FALSE(has("rookies.jnl"));
  if (c.what == What::set_aside) {
    EXPECT_FALSE(done.why.empty());
    EXPECT_TRUE(has("rookies.jnl.bad"));
    EXPECT_TRUE(get("rookies.jnl.bad") == journal);
  } else {
    EXPECT_EQ(get("rookies.jnl.bad"), "an older one");
  }
}

// A write torn at byte at of SHELL.VOL: new bytes before, old after (or,
// where old_first, the other way round, as a disk that writes a block's
// sectors in any order leaves it).
FitCase torn(const char* name, std::size_t at, bool old_first = false) {
  return FitCase{name,
                 kShellSize,
                 true,
                 [at, old_first](auto& b, auto& a) {
                   return old_first ? spliced(b, a, at) : spliced(a, b, at);
                 },
                 What::rolled_back,
                 true};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Fits,
    ::testing::Values(
        FitCase{"before_the_first_write", kShellSize, true,
                [](auto& b, auto&) { return b; }, What::rolled_back, true},
        // The build wrote all it had to, and was killed before its commit.
        FitCase{"all_written", kShellSize, true,
                [](auto&, auto& a) { return a; }, What::finished, false},
        FitCase{"the_first_table_written", kShellSize, true,
                [](auto& b, auto& a) { return spliced(a, b, 470742); },
                What::rolled_back, true},
        // A kill stops a write between blocks of 4 KiB of the file.
        FitCase{"written_up_to_a_block", kShellSize, true,
                [](auto& b, auto& a) { return spliced(a, b, 4096 * 100); },
                What::rolled_back, true},
        // A power cut tears a write anywhere inside a block: in the first
        // table's first block and its sectors, in the block it shares with
        // the last table, at the last table's last byte.
        torn("torn_in_the_first_tables_first_block", 293021),
        torn("torn_at_a_sector_of_the_first_table", 294912 + 512),
        torn("torn_at_a_blocks_last_byte", 294912 + 4095),
        torn("torn_mid_block_in_the_first_table", 4096 * 100 + 2048),
        torn("torn_in_the_block_of_both_tables", 470742 + 10),
        torn("torn_at_a_sector_of_the_last_table", 4096 * 130 + 1536),
        torn("torn_at_the_last_byte", 679341),
        torn("torn_old_before_new_in_the_first_table", 4096 * 80 + 1024, true),
        torn("torn_old_before_new_in_the_last_table", 4096 * 150 + 3584, true),
        FitCase{"grown_by_the_first_table", 300000, true,
                [](auto&, auto& a) { return a.substr(0, 470716); },
                What::rolled_back, true},
        // A file size limit stops it anywhere.
        FitCase{"grown_and_stopped_inside_a_block", 300000, true,
                [](auto&, auto& a) { return a.substr(0, 400123); },
                What::rolled_back, true},
        FitCase{"the_first_table_alone", 300000, false,
                [](auto&, auto& a) { return a; }, What::finished, false},
        // Whatever the tables hold, they go back.
        FitCase{"a_block_neither_old_nor_new", kShellSize, true,
                [](auto&, auto& a) { return flipped(a, 600000); },
                What::rolled_back, true},
        FitCase{"a_table_the_build_leaves_changed", 500000, false,
                [](auto&, auto& a) { return flipped(a, 480000); },
                What::rolled_back, true},
        // Fault 2: a whole SHELL.VOL put back after a build of a shorter
        // one, with the same bytes as far as that one went: the bytes
        // between its tables are not the zero bytes the build grew it by.
        FitCase{"a_longer_file_put_back", 400000, true,
                [](auto&, auto&) { return pattern(kShellSize); },
                What::set_aside, false},
        FitCase{"grown_with_a_byte_between_the_tables", 300000, true,
                [](auto&, auto& a) { return flipped(a, 470720); },
                What::set_aside, false},
        FitCase{"grown_with_a_byte_before_the_tables", 200000, true,
                [](auto&, auto& a) { return flipped(a, 250000); },
                What::set_aside, false},
        FitCase{"another_file", kShellSize, true,
                [](auto&, auto&) { return pattern(kShellSize, 9); },
                What::set_aside, false},
        FitCase{"the_league_changed_since", kShellSize, true,
                [](auto&, auto& a) { return flipped(a, 1000); },
                What::set_aside, false},
        FitCase{"shorter_than_before", kShellSize, true,
                [](auto& b, auto&) { return b.substr(0, 600000); },
                What::set_aside, false},
        FitCase{"longer_than_the_build_makes_it", kShellSize, true,
                [](auto&, auto& a) { return a + "x"; }, What::set_aside,
                false}),
    [](const auto& info) { return std::string(info.param.name); });

// A journal of version 1 says nothing of its build's change, only
// SHELL.VOL's length before it: it is put back only into a file of that
// length, and never changes the length; into any other it is moved aside
// (fault 8: one of 400000 bytes cut an 800000-byte SHELL.VOL to its length).
TEST_F(Tables, AJournalOfVersion1IsPutBackOnlyAtItsLength) {
  struct {
    std::uint64_t journal, now;
    What what;
  } cases[] = {{400000, 400000, What::rolled_back},
               {kShellSize, kShellSize, What::rolled_back},
               {400000, 800000, What::set_aside},
               {400000, kShellSize, What::set_aside},
               {kShellSize, 400000, What::set_aside}};
  for (const auto& c : cases) {
    const std::string before = pattern(c.journal);
    pool::Snapshot s;
    s.shell_size = before.size();
    s.first = before.substr(kFirstTable.offset,
                            pool::present(kFirstTable, c.journal));
    s.last =
        before.substr(std::min<std::size_t>(kLastTable.offset, before.size()));
    put("rookies.jnl", pool::encode_snapshot(pool::SnapshotKind::journal, s));
    const std::string now = pattern(c.now, 5);
    put("SHELL.VOL", now);
    const Settled done = settle();
    EXPECT_EQ(done.what, c.what) << c.journal << " " << c.now << done.why;
    EXPECT_FALSE(has("rookies.jnl"));
    if (c.what == What::set_aside) {
      EXPECT_TRUE(get("SHELL.VOL") == now) << c.journal << " " << c.now;
      EXPECT_EQ(done.why,
                "its length, " + std::to_string(c.now) + " bytes, is not the " +
                    std::to_string(c.journal) + " the journal was made for");
    } else {
      const std::string want =
          now.substr(0, kFirstTable.offset) + s.first +
          now.substr(kFirstTable.offset + s.first.size(),
                     kLastTable.offset - kFirstTable.offset - s.first.size()) +
          s.last + now.substr(std::min<std::size_t>(now.size(), kShellSize));
      EXPECT_TRUE(get("SHELL.VOL") == want.substr(0, now.size())) << c.journal;
    }
  }
}

// --- the restore -------------------------------------------------------------

// After any number of builds, with the rest of SHELL.VOL changed between
// them (the league), the restore gives back the tables of before the first
// build and its length, and leaves every other byte as it is now; the
// backup stays for another restore, and no journal is left.
TEST_F(Tables, RestoreGivesBackTheFirstTablesOnly) {
  for (std::uint64_t size : {std::uint64_t{300000}, kShellSize}) {
    std::remove(path("rookies.bak").c_str());
    const std::string before = pattern(size);
    put("SHELL.VOL", before);
    for (char fill : {'a', 'c', 'e'}) {
      pool::Journal j(folder(), shell(), folder());
      ASSERT_TRUE(begin(j, fill));
      build(fill);
      sys::Failure e;
      ASSERT_TRUE(j.commit(e));
      std::string f = get("SHELL.VOL");
      f[100] = fill;  // the league, between the builds
      f[kFirstTable.offset - 1] = fill;
      put("SHELL.VOL", f);
    }
    std::string want = before;
    want[100] = 'e';
    want[kFirstTable.offset - 1] = 'e';
    for (int twice = 0; twice < 2; ++twice) {
      pool::RestorePlan plan;
      sys::Failure e;
      pool::Undo undo;
      ASSERT_TRUE(restore(plan, e, undo))
          << e.file << ": " << e.err << " " << e.why;
      EXPECT_TRUE(get("SHELL.VOL") == want) << size;
      EXPECT_TRUE(has("rookies.bak"));
      EXPECT_FALSE(has("rookies.jnl"));
    }
  }
}

// A backup that is missing, is no regular file or fails its check is
// refused, and SHELL.VOL is left as it is. Damage past the header escapes
// the quick check that a build makes, but not the restore.
TEST_F(Tables, RefusedBackupsChangeNothing) {
  put("SHELL.VOL", pattern(kShellSize));
  const std::string journal = journal_of('a');
  const std::string backup = get("rookies.bak");
  const std::string now = pattern(kShellSize, 3);
  put("SHELL.VOL", now);
  std::string flipped = backup;
  flipped[1000] ^= 1;
  const std::string folder_mark = "(a folder)";
  const struct {
    const char* what;
    const std::string* bytes;  // none: no backup
    std::size_t cut;
    const char* checked;  // what the quick check says
    const char* restore;  // what the restore says
  } cases[] = {
      {"missing", nullptr, 0, "", ""},
      {"empty", &backup, 0, "empty", "empty"},
      {"cut", &backup, 5000, "cut short", "cut short"},
      {"damaged past the header", &flipped, flipped.size(), "",
       "damaged (checksum)"},
      {"a journal", &journal, journal.size(), "a journal, not a backup",
       "a journal, not a backup"},
      {"a folder", &folder_mark, 0, "a folder", "a folder"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(path("rookies.bak"));
    if (c.bytes == &folder_mark)
      std::filesystem::create_directory(path("rookies.bak"));
    else if (c.bytes)
      put("rookies.bak", c.bytes->substr(0, c.cut));
    bool found = false;
    sys::Failure e;
    EXPECT_EQ(pool::check_backup(folder(), found, e), !*c.checked) << c.what;
    EXPECT_EQ(found, c.bytes != nullptr) << c.what;
    EXPECT_EQ(e.why, c.checked) << c.what;
    pool::RestorePlan plan;
    sys::Failure r;
    pool::Undo undo;
    EXPECT_FALSE(restore(plan, r, undo)) << c.what;
    EXPECT_EQ(r.why, c.restore) << c.what;
    if (!c.bytes) {
      EXPECT_EQ(r.err, ENOENT);
    }
    EXPECT_EQ(undo, pool::Undo::none) << c.what;
    EXPECT_TRUE(get("SHELL.VOL") == now) << c.what;
    EXPECT_FALSE(has("rookies.jnl")) << c.what;
  }
}

// A journal that is no regular file is refused as what it is, never read
// (a FIFO would block); it stays, and SHELL.VOL is left as it is.
TEST_F(Tables, AJournalThatIsNoFileIsRefused) {
  put("SHELL.VOL", pattern(kShellSize));
  std::filesystem::create_directory(path("rookies.jnl"));
  std::string journal;
  sys::Failure e;
  EXPECT_EQ(pool::settle_journal(folder(), shell(), journal, e), What::failed);
  EXPECT_EQ(e.why, "a folder");
  EXPECT_TRUE(pool::not_regular(e));
  EXPECT_TRUE(has("rookies.jnl"));
  EXPECT_TRUE(get("SHELL.VOL") == pattern(kShellSize));
}

// --- failing calls -----------------------------------------------------------

// The calls as sys/ makes them, but for those that rules name: the nth
// call of a kind (counted from 1) whose path holds a text (for a call on a
// handle, the path it was opened by) fails with EIO, or, for a read,
// reads half the bytes asked for.
class Failing : public pool::FileCalls {
 public:
  struct Rule {
    std::string call, text;
    int nth;
    bool short_read = false;
  };
  explicit Failing(std::vector<Rule> rules) : rules_(std::move(rules)) {
    const pool::FileCalls base;
    look = [this, base](const std::string& p, sys::FileInfo& info) {
      return fails("look", p) ? EIO : base.look(p, info);
    };
    open_update = [this, base](const std::string& p, sys::Handle& h,
                               sys::FileInfo& info) {
      if (fails("open_update", p)) return EIO;
      int err = base.open_update(p, h, info);
      if (!err) paths_[h] = p;
      return err;
    };
    create_new = [this, base](const std::string& p, sys::Handle& h) {
      if (fails("create_new", p)) return EIO;
      int err = base.create_new(p, h);
      if (!err) paths_[h] = p;
      return err;
    };
    read_at = [this, base](sys::Handle h, char* buf, std::size_t n,
                           std::uint64_t offset, std::size_t& got) {
      if (const Rule* r = rule("read_at", paths_[h]))
        return r->short_read ? base.read_at(h, buf, n / 2, offset, got) : EIO;
      return base.read_at(h, buf, n, offset, got);
    };
    write_at = [this, base](sys::Handle h, const char* data, std::size_t n,
                            std::uint64_t offset) {
      return fails("write_at", paths_[h]) ? EIO
                                          : base.write_at(h, data, n, offset);
    };
    write_all = [this, base](sys::Handle h, const char* data, std::size_t n) {
      return fails("write_all", paths_[h]) ? EIO : base.write_all(h, data, n);
    };
    set_size = [this, base](sys::Handle h, std::uint64_t size) {
      return fails("set_size", paths_[h]) ? EIO : base.set_size(h, size);
    };
    sync = [this, base](sys::Handle h) {
      return fails("sync", paths_[h]) ? EIO : base.sync(h);
    };
    rename_new = [this, base](const std::string& from, const std::string& to) {
      return fails("rename", to) ? EIO : base.rename_new(from, to);
    };
    rename_over = [this, base](const std::string& from, const std::string& to) {
      return fails("rename", to) ? EIO : base.rename_over(from, to);
    };
    remove_file = [this, base](const std::string& p) {
      return fails("remove_file", p) ? EIO : base.remove_file(p);
    };
    sync_folder = [this, base](const std::string& folder) {
      return fails("sync_folder", folder) ? EIO : base.sync_folder(folder);
    };
  }
  Failing(const Failing&) = delete;
  Failing& operator=(const Failing&) = delete;

 private:
  const Rule* rule(const char* call, const std::string& path) {
    const int seen = ++seen_[std::string(call) + '\n' + path];
    for (const Rule& r : rules_)
      if (r.call == call && path.find(r.text) != std::string::npos &&
          r.nth == seen)
        return &r;
    return nullptr;
  }
  bool fails(const char* call, const std::string& path) {
    return rule(call, path) != nullptr;
  }

  std::vector<Rule> rules_;
  std::map<std::string, int> seen_;
  std::map<sys::Handle, std::string> paths_;
};

// The folder holds its backup, and SHELL.VOL a build's tables. Each step
// has its own change to make: begin and commit a build's, settle the
// rollback of a build that was killed, restore the restore's. SHELL.VOL
// is 'o'ld before it, 'n'ew as the step makes it, or 'm'ixed.
struct FaultCase {
  const char* name;
  const char* step;  // begin, commit, settle, restore
  std::vector<Failing::Rule> rules;
  bool ok;            // what the step returns
  bool journal_left;  // rookies.jnl is there after it
  char after;         // SHELL.VOL after the step
  char then;          // and after the next start, when a journal is left
  pool::Undo undo = pool::Undo::none;  // a restore's
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class Faults : public Tables,
               public ::testing::WithParamInterface<FaultCase> {};

// Each step fails whole where a call fails: SHELL.VOL is all old or all
// new, but while a journal that the next start needs is left, and that
// start puts SHELL.VOL right.
TEST_P(Faults, EachStepIsAllOrNothing) {
  const FaultCase& c = GetParam();
  const std::string step = c.step;
  // Both tables in part, so that a restore writes twice and cuts.
  const std::string original = pattern(500000);
  put("SHELL.VOL", original);
  {
    pool::Journal j(folder(), shell(), folder());  // makes the backup
    ASSERT_TRUE(begin(j, 'a'));
    build('a');
    sys::Failure e;
    ASSERT_TRUE(j.commit(e));
  }
  std::string old_state = get("SHELL.VOL"), new_state;
  Failing io(c.rules);
  sys::Failure e;
  bool ok = false;
  pool::Undo undo = pool::Undo::none;
  if (step == "restore") {
    new_state = original;
    pool::RestorePlan plan;
    ok = restore(plan, e, undo, io);
  } else if (step == "settle") {
    // The journal of a build that was killed while it wrote its last
    // table, torn inside a block.
    put("rookies.jnl", journal_of('c'));
    build('c');
    put("SHELL.VOL", spliced(get("SHELL.VOL"), old_state, 4096 * 120 + 512));
    new_state = old_state;
    old_state = get("SHELL.VOL");
    std::string journal;
    ok =
        pool::settle_journal(folder(), shell(), journal, e, io) != What::failed;
  } else {
    new_state = built(old_state, 'c');
    pool::Journal j(folder(), shell(), folder(), io);
    sys::Handle h;
    sys::FileInfo info;
    ASSERT_EQ(io.open_update(shell(), h, info), 0);
    ok =
        j.begin(h, info.size, writes_of(tables_of('c', true)), std::nullopt, e);
    sys::close_file(h);
    if (step == "commit") {
      ASSERT_TRUE(ok);
      build('c');
      ok = j.commit(e);
    }
  }
  EXPECT_EQ(ok, c.ok) << e.file << ": " << e.err << " " << e.why;
  if (!c.ok) {
    EXPECT_NE(e.err, 0);
    EXPECT_FALSE(e.file.empty());
  }
  EXPECT_EQ(has("rookies.jnl"), c.journal_left);
  EXPECT_FALSE(has("rookies.tmp"));
  EXPECT_EQ(undo, c.undo);
  auto is = [&](char state) {
    const std::string now = get("SHELL.VOL");
    return state == 'm' ? now != old_state && now != new_state
                        : now == (state == 'n' ? new_state : old_state);
  };
  EXPECT_TRUE(is(c.after));
  // The next start, with no call failing (a build rolls back itself
  // where its commit fails).
  if (has("rookies.jnl") && step != "commit") {
    settle();
    EXPECT_FALSE(has("rookies.jnl"));
    EXPECT_TRUE(is(c.then));
  }
}

const char kShell[] = "SHELL.VOL", kJnl[] = "rookies.jnl";

INSTANTIATE_TEST_SUITE_P(
    Cases, Faults,
    ::testing::Values(
        // Nothing of SHELL.VOL may change under a journal that holds a
        // part of its tables as zeros.
        FaultCase{"begin_a_short_read_of_the_tables",
                  "begin",
                  {{"read_at", kShell, 2, true}},
                  false,
                  false,
                  'o',
                  'o'},
        FaultCase{"begin_the_journal_not_written",
                  "begin",
                  {{"write_all", kJnl, 1}},
                  false,
                  false,
                  'o',
                  'o'},
        // Without it, the journal's name may not be on the disk when the
        // tables change.
        FaultCase{"begin_the_folder_sync_after_the_journal_fails",
                  "begin",
                  {{"sync_folder", "", 1}},
                  false,
                  false,
                  'o',
                  'o'},
        // Without it, a crash can bring the journal back over the build.
        FaultCase{"commit_the_folder_sync_after_the_removal_fails",
                  "commit",
                  {{"sync_folder", "", 2}},
                  false,
                  false,
                  'n',
                  'n'},
        FaultCase{"commit_the_journal_not_removed",
                  "commit",
                  {{"remove_file", kJnl, 1}},
                  false,
                  true,
                  'n',
                  'n'},
        // The old tables are not lost: the journal stays for the next
        // start.
        FaultCase{"settle_the_put_back_not_written",
                  "settle",
                  {{"write_at", kShell, 1}},
                  false,
                  true,
                  'o',
                  'n'},
        FaultCase{"settle_the_put_back_not_synced",
                  "settle",
                  {{"sync", kShell, 1}},
                  false,
                  true,
                  'n',
                  'n'},
        FaultCase{"settle_the_journal_not_removed",
                  "settle",
                  {{"remove_file", kJnl, 1}},
                  false,
                  true,
                  'n',
                  'n'},
        // Fault 9: the first table restored, the last not.
        FaultCase{"restore_the_second_write_fails",
                  "restore",
                  {{"write_at", kShell, 2}},
                  false,
                  false,
                  'o',
                  'o',
                  pool::Undo::put_back},
        FaultCase{"restore_the_second_write_and_the_rollback_fail",
                  "restore",
                  {{"write_at", kShell, 2}, {"write_at", kShell, 3}},
                  false,
                  true,
                  'm',
                  'o',
                  pool::Undo::in_journal},
        FaultCase{"restore_the_journal_not_written",
                  "restore",
                  {{"write_all", kJnl, 1}},
                  false,
                  false,
                  'o',
                  'o'},
        FaultCase{"restore_the_cut_fails",
                  "restore",
                  {{"set_size", kShell, 1}},
                  false,
                  false,
                  'o',
                  'o',
                  pool::Undo::put_back},
        // Once the cut is made the restore is done: the next start only
        // removes the journal.
        FaultCase{"restore_the_sync_after_the_cut_fails",
                  "restore",
                  {{"sync", kShell, 2}},
                  false,
                  true,
                  'n',
                  'n',
                  pool::Undo::in_journal},
        FaultCase{"restore_the_journal_not_removed",
                  "restore",
                  {{"remove_file", kJnl, 1}},
                  false,
                  true,
                  'n',
                  'n',
                  pool::Undo::in_journal},
        // A look that fails is never taken for an absence: no backup made
        // over one that may be there, no journal passed over, none put
        // into a SHELL.VOL whose names are not known.
        FaultCase{"begin_the_backup_not_looked_at",
                  "begin",
                  {{"look", "rookies.bak", 1}},
                  false,
                  false,
                  'o',
                  'o'},
        FaultCase{"settle_the_journal_not_looked_at",
                  "settle",
                  {{"look", kJnl, 1}},
                  false,
                  true,
                  'o',
                  'n'},
        FaultCase{"settle_the_journal_not_looked_at_again",
                  "settle",
                  {{"look", kJnl, 2}},
                  false,
                  true,
                  'o',
                  'n'},
        FaultCase{"settle_shell_not_looked_at",
                  "settle",
                  {{"look", kShell, 1}},
                  false,
                  true,
                  'o',
                  'n'},
        FaultCase{"restore_the_backup_not_looked_at",
                  "restore",
                  {{"look", "rookies.bak", 1}},
                  false,
                  false,
                  'o',
                  'o'}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the journal's steps
// -------------------------------------------------------

// A step taken in a state it can't follow ends the run with status 255
// and says which, in every build: a commit or a rollback with no journal
// on the disk, a second begin, a commit after a rollback.
TEST_F(Tables, AStepOutOfItsStateEndsTheRun) {
  put("SHELL.VOL", pattern(kShellSize));
  struct {
    const char* steps;  // b: begin, c: commit, r: roll back; the last fails
    const char* message;
  } cases[] = {
      {"c", "the step \"commit\" can't be taken in the state \"idle\""},
      {"r", "the step \"roll back\" can't be taken in the state \"idle\""},
      {"bb", "the step \"begin\" can't be taken in the state \"kept\""},
      {"bcc", "the step \"commit\" can't be taken in the state \"committed\""},
      {"bcr",
       "the step \"roll back\" can't be taken in the state \"committed\""},
      {"brc", "the step \"commit\" can't be taken in the state \"undone\""},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          std::remove(path("rookies.jnl").c_str());  // an earlier case's
          pool::Journal j(folder(), shell(), "");
          sys::Failure e;
          for (const char* step = c.steps; *step; ++step) {
            if (*step == 'b') begin(j, 'a');
            if (*step == 'c') j.commit(e);
            if (*step == 'r') j.roll_back(e);
          }
          std::exit(0);
        },
        ::testing::ExitedWithCode(255),
        std::string("varniko: the journal of SHELL.VOL: ") + c.message)
        << c.steps;
  }
}

}  // namespace
