// The backup, the journal and the restore on real files, in a scratch
// game folder: what each step leaves in SHELL.VOL and beside it.
#include "pool/tables.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/unit/temp.h"

namespace {

using pool::kFirstTable;
using pool::kLastTable;
using pool::kShellSize;

class Tables : public ::testing::Test {
 protected:
  std::string folder() const { return scratch_.folder(); }
  std::string path(const char* name) const { return scratch_.path(name); }
  std::string shell() const { return path("SHELL.VOL"); }

  void put(const char* name, const std::string& bytes) const {
    scratch_.put(name, bytes);
  }
  std::string get(const char* name) const { return scratch_.get(name); }
  bool has(const char* name) const { return std::ifstream(path(name)).good(); }

  // A SHELL.VOL of n bytes, each differing from its neighbours.
  static std::string pattern(std::uint64_t n, char salt = 0) {
    std::string f(n, '\0');
    for (std::uint64_t i = 0; i < n; ++i)
      f[i] = static_cast<char>((i * 131 + i / 251 + salt) % 256);
    return f;
  }

  // What a build does to SHELL.VOL: grows it to hold the tables and
  // writes them; stopped after the first when whole is false.
  void build(char fill, bool whole = true) {
    std::string f = get("SHELL.VOL");
    const std::uint64_t end =
        whole ? kShellSize : kFirstTable.offset + kFirstTable.size;
    if (f.size() < end) f.resize(end, '\0');
    std::memset(&f[kFirstTable.offset], fill, kFirstTable.size);
    if (whole) std::memset(&f[kLastTable.offset], fill + 1, kLastTable.size);
    put("SHELL.VOL", f);
  }

  // Begins a build's journal on SHELL.VOL as it is now.
  bool begin(pool::Journal& j) {
    sys::Handle h;
    sys::FileInfo info;
    EXPECT_EQ(sys::open_update(shell(), h, info), 0);
    pool::TablesError e;
    bool ok = j.begin(h, info.size, e);
    EXPECT_TRUE(ok) << e.file << ": " << e.err << " " << e.why;
    sys::close_file(h);
    return ok;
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
// as it is; each build's journal holds the tables of just before it, and
// goes at the commit.
TEST_F(Tables, FirstBuildKeepsTheTablesLaterOnesLeaveThem) {
  const std::string before = pattern(kShellSize);
  put("SHELL.VOL", before);
  {
    pool::Journal j(folder(), shell());
    ASSERT_TRUE(begin(j));
    EXPECT_TRUE(j.backed_up());
    EXPECT_TRUE(j.active());
    expect_tables_of(snapshot("rookies.bak", pool::SnapshotKind::backup),
                     before);
    expect_tables_of(snapshot("rookies.jnl", pool::SnapshotKind::journal),
                     before);
    EXPECT_FALSE(has("rookies.tmp"));
    build('a');
    pool::TablesError e;
    EXPECT_TRUE(j.commit(e));
    EXPECT_FALSE(has("rookies.jnl"));
  }
  const std::string backup = get("rookies.bak");
  const std::string built = get("SHELL.VOL");
  pool::Journal j(folder(), shell());
  ASSERT_TRUE(begin(j));
  EXPECT_FALSE(j.backed_up());
  EXPECT_EQ(get("rookies.bak"), backup);
  expect_tables_of(snapshot("rookies.jnl", pool::SnapshotKind::journal), built);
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
    pool::Journal j(folder(), shell());
    ASSERT_TRUE(begin(j));
    build('a', whole);
    pool::TablesError e;
    ASSERT_TRUE(j.roll_back(e)) << e.file << ": " << e.err;
    EXPECT_EQ(e.err, 0);
    EXPECT_TRUE(get("SHELL.VOL") == before) << "whole build: " << whole;
    EXPECT_FALSE(has("rookies.jnl"));
    EXPECT_FALSE(j.active());
  }
  // A journal left by a build that was killed is rolled back by the next
  // start, as often as it takes.
  std::string journal;
  {
    pool::Journal j(folder(), shell());
    ASSERT_TRUE(begin(j));
    journal = get("rookies.jnl");
  }
  for (int start = 0; start < 2; ++start) {
    build('b');
    put("rookies.jnl", journal);
    pool::Settled done;
    pool::TablesError e;
    ASSERT_TRUE(pool::settle_journal(folder(), shell(), done, e));
    EXPECT_EQ(done.what, pool::Settled::What::rolled_back);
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
  {
    pool::Journal j(folder(), shell());
    ASSERT_TRUE(begin(j));
  }
  const std::string journal = get("rookies.jnl");
  std::remove(path("rookies.jnl").c_str());
  const std::string now = pattern(kShellSize, 7);
  put("SHELL.VOL", now);
  for (std::size_t cut : {std::size_t{0}, std::size_t{40}, std::size_t{80},
                          journal.size() / 2, journal.size() - 1}) {
    put("ROOKIES.JNL", journal.substr(0, cut));
    pool::Settled done;
    pool::TablesError e;
    ASSERT_TRUE(pool::settle_journal(folder(), shell(), done, e));
    EXPECT_EQ(done.what, pool::Settled::What::removed) << cut;
    EXPECT_EQ(done.why, cut ? "cut short" : "empty");
    EXPECT_TRUE(get("SHELL.VOL") == now) << cut;
    EXPECT_FALSE(has("ROOKIES.JNL")) << cut;
  }
  pool::Settled done;
  pool::TablesError e;
  ASSERT_TRUE(pool::settle_journal(folder(), shell(), done, e));
  EXPECT_EQ(done.what, pool::Settled::What::none);
}

// After any number of builds, with the rest of SHELL.VOL changed between
// them (the league), the restore gives back the tables of before the first
// build and its length, and leaves every other byte as it is now; the
// backup stays for another restore.
TEST_F(Tables, RestoreGivesBackTheFirstTablesOnly) {
  for (std::uint64_t size : {std::uint64_t{300000}, kShellSize}) {
    std::remove(path("rookies.bak").c_str());
    const std::string before = pattern(size);
    put("SHELL.VOL", before);
    for (char fill : {'a', 'c', 'e'}) {
      pool::Journal j(folder(), shell());
      ASSERT_TRUE(begin(j));
      build(fill);
      pool::TablesError e;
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
      pool::TablesError e;
      ASSERT_TRUE(pool::restore_backup(folder(), shell(), plan, e))
          << e.file << ": " << e.err << " " << e.why;
      EXPECT_TRUE(get("SHELL.VOL") == want) << size;
      EXPECT_TRUE(has("rookies.bak"));
    }
  }
}

// A backup that is missing or fails its check is refused, and SHELL.VOL
// is left as it is. Damage past the header escapes the quick check that a
// build makes, but not the restore.
TEST_F(Tables, RefusedBackupsChangeNothing) {
  put("SHELL.VOL", pattern(kShellSize));
  {
    pool::Journal j(folder(), shell());
    ASSERT_TRUE(begin(j));
  }
  const std::string backup = get("rookies.bak");
  const std::string now = pattern(kShellSize, 3);
  put("SHELL.VOL", now);
  std::string flipped = backup;
  flipped[1000] ^= 1;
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
  };
  for (const auto& c : cases) {
    std::remove(path("rookies.bak").c_str());
    if (c.bytes) put("rookies.bak", c.bytes->substr(0, c.cut));
    bool found = false;
    pool::TablesError e;
    EXPECT_EQ(pool::check_backup(folder(), found, e), !*c.checked) << c.what;
    EXPECT_EQ(found, c.bytes != nullptr) << c.what;
    EXPECT_EQ(e.why, c.checked) << c.what;
    pool::RestorePlan plan;
    pool::TablesError r;
    EXPECT_FALSE(pool::restore_backup(folder(), shell(), plan, r)) << c.what;
    EXPECT_EQ(r.why, c.restore) << c.what;
    if (!c.bytes) {
      EXPECT_EQ(r.err, ENOENT);
    }
    EXPECT_TRUE(get("SHELL.VOL") == now) << c.what;
  }
}

}  // namespace
