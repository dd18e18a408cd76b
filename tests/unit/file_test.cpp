// The file layer's promises, which every platform's layer must keep alike:
// the same calls and the same tests run natively and, for Windows, under
// Wine.
#include "sys/file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/unit/temp.h"

namespace {

namespace fs = std::filesystem;

class FileLayer : public ::testing::Test {
 protected:
  std::string folder() const { return scratch_.folder(); }
  std::string path(const char* name) const { return sys::join(folder(), name); }
  void put(const char* name, const std::string& bytes) const {
    scratch_.put(name, bytes);
  }
  std::string get(const char* name) const { return scratch_.get(name); }
  sys::FileInfo info(const char* name) const {
    sys::FileInfo i;
    EXPECT_EQ(sys::look(path(name), i), 0) << name;
    return i;
  }

 private:
  temp::ScratchFolder scratch_;
};

TEST_F(FileLayer, ErrorsReadAsOnPosix) {
  sys::Handle h;
  sys::FileInfo i;
  int err = sys::open_read(path("missing"), h, i);
  EXPECT_EQ(err, ENOENT);
  EXPECT_EQ(sys::error_text(err), "No such file or directory");
  fs::create_directory(path("folder"));
  err = sys::open_read(path("folder"), h, i);
  EXPECT_EQ(err, EISDIR);
  EXPECT_EQ(sys::error_text(err), "Is a directory");
  EXPECT_EQ(sys::open_update(path("folder"), h, i), EISDIR);
  EXPECT_EQ(sys::error_text(EEXIST), "File exists");
  EXPECT_EQ(sys::error_text(ENOSPC), "No space left on device");
  EXPECT_EQ(sys::error_text(EACCES), "Permission denied");
}

TEST_F(FileLayer, LooksWithoutOpening) {
  put("list", "Ann\r\n");
  fs::create_directory(path("folder"));
  EXPECT_EQ(info("list").kind, sys::Kind::regular);
  EXPECT_EQ(info("list").size, 5u);
  EXPECT_EQ(info("folder").kind, sys::Kind::directory);
  EXPECT_EQ(info("missing").kind, sys::Kind::missing);
  EXPECT_TRUE(sys::same_file(info("list"), info("list")));
  put("other", "Ann\r\n");
  EXPECT_FALSE(sys::same_file(info("list"), info("other")));
}

// Names are found ignoring ASCII case, in the spelling on disk; the name
// itself wins when it is there.
TEST_F(FileLayer, ResolvesNamesIgnoringCase) {
  auto resolved = [this](const char* lower) {
    std::string name;
    EXPECT_EQ(sys::resolve_name(folder(), lower, name), 0) << lower;
    return name;
  };
  EXPECT_EQ(resolved("namesf.new"), "namesf.new");
  put("NAMESF.NEW", "");
  put("namesl.new", "");
  put("Shell.Vol", "");
  EXPECT_EQ(resolved("namesf.new"), "NAMESF.NEW");
  EXPECT_EQ(resolved("namesl.new"), "namesl.new");
  EXPECT_EQ(resolved("shell.vol"), "Shell.Vol");
  // Names another program changes are seen at once, however the folder's
  // listing is kept between looks.
  fs::remove(path("NAMESF.NEW"));
  put("NamesF.New", "");
  EXPECT_EQ(resolved("namesf.new"), "NamesF.New");
  put("ROOKIES.BAK", "");
  EXPECT_EQ(resolved("rookies.bak"), "ROOKIES.BAK");
  fs::remove(path("ROOKIES.BAK"));
  EXPECT_EQ(resolved("rookies.bak"), "rookies.bak");
}

// A name in two spellings is neither of them: kCaseTwins, the two in byte
// order, whichever the folder lists first. Case table: the names made |
// the two told.
TEST_F(FileLayer, RefusesCaseTwins) {
  struct Case {
    std::vector<const char*> made;
    const char *name, *twin;
  };
  const Case cases[] = {
      {{"namesf.new", "NAMESF.NEW"}, "NAMESF.NEW", "namesf.new"},
      {{"NamesF.New", "NAMESF.NEW"}, "NAMESF.NEW", "NamesF.New"},
      {{"namesf.new", "NamesF.New", "NAMESF.NEW"}, "NAMESF.NEW", "NamesF.New"},
  };
  for (const Case& c : cases) {
    for (const char* n : c.made) put(n, "");
    // A file system that ignores case makes one file of them.
    const auto listed = std::distance(fs::directory_iterator(folder()),
                                      fs::directory_iterator());
    if (listed < static_cast<long>(c.made.size()))
      GTEST_SKIP() << "this file system ignores case";
    std::string name, twin;
    EXPECT_EQ(sys::resolve_name(folder(), "namesf.new", name, &twin),
              sys::kCaseTwins);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(twin, c.twin);
    for (const char* n : c.made) fs::remove(path(n));
  }
  std::string name;
  put("namesf.new", "");
  EXPECT_EQ(sys::resolve_name(folder(), "namesf.new", name), 0);
}

// A folder whose names can't be read is no empty folder: a name not there
// under its own spelling can't be told missing. Case table: what stands
// at the folder's path.
struct UnlistedCase {
  const char* name;
  bool is_file;  // a regular file, else nothing at all
};

void PrintTo(const UnlistedCase& c, std::ostream* os) { *os << c.name; }

class UnlistedFolder : public FileLayer,
                       public ::testing::WithParamInterface<UnlistedCase> {};

TEST_P(UnlistedFolder, IsAnError) {
  const std::string at = path("folder");
  if (GetParam().is_file) put("folder", "NAMESF.NEW\r\n");
  std::string name = "stale";
  EXPECT_NE(sys::resolve_name(at, "namesf.new", name), 0);
  EXPECT_EQ(name, "namesf.new");
  // Made a folder since, with the list in capitals: found, nothing of the
  // failure kept.
  fs::remove(at);
  fs::create_directory(at);
  std::ofstream(sys::join(at, "NAMESF.NEW")) << "";
  EXPECT_EQ(sys::resolve_name(at, "namesf.new", name), 0);
  EXPECT_EQ(name, "NAMESF.NEW");
}

INSTANTIATE_TEST_SUITE_P(Cases, UnlistedFolder,
                         ::testing::Values(UnlistedCase{"a_file", true},
                                           UnlistedCase{"nothing", false}),
                         [](const auto& i) { return i.param.name; });

TEST_F(FileLayer, CreatesOnlyNewFiles) {
  sys::Handle h;
  ASSERT_EQ(sys::create_new(path("new"), 0644, h), 0);
  EXPECT_EQ(sys::write_all(h, "Ann\r\n", 5), 0);
  EXPECT_EQ(sys::close_file(h), 0);
  EXPECT_EQ(sys::create_new(path("new"), 0644, h), EEXIST);
  EXPECT_EQ(get("new"), "Ann\r\n");
}

// Writing for the build: the file is opened without being cut, written
// at an offset, and setting space aside changes no length.
TEST_F(FileLayer, WritesInPlaceAndReserves) {
  put("shell", std::string(100, 'x'));
  sys::Handle h;
  sys::FileInfo i;
  ASSERT_EQ(sys::open_update(path("shell"), h, i), 0);
  EXPECT_EQ(i.size, 100u);
  EXPECT_EQ(sys::reserve(h, 10, 20), 0);   // inside the file
  EXPECT_EQ(sys::reserve(h, 90, 200), 0);  // past its end
  EXPECT_EQ(info("shell").size, 100u);
  EXPECT_EQ(sys::write_at(h, "AB", 2, 10), 0);
  EXPECT_EQ(sys::write_at(h, "CD", 2, 150), 0);
  EXPECT_EQ(sys::sync(h), 0);
  EXPECT_EQ(sys::close_file(h), 0);
  std::string want = std::string(100, 'x') + std::string(52, '\0');
  want.replace(10, 2, "AB");
  want.replace(150, 2, "CD");
  EXPECT_EQ(get("shell"), want);
}

// For the journal and the restore: one handle reads and writes the file
// in place, a read stops at its end, and its length is set both ways.
TEST_F(FileLayer, UpdatesInPlaceAndSetsTheLength) {
  sys::Handle h;
  sys::FileInfo i;
  EXPECT_EQ(sys::open_update(path("missing"), h, i), ENOENT);
  EXPECT_EQ(info("missing").kind, sys::Kind::missing);
  put("shell", "0123456789");
  ASSERT_EQ(sys::open_update(path("shell"), h, i), 0);
  EXPECT_EQ(i.size, 10u);
  char buf[16] = {};
  std::size_t got = 99;
  EXPECT_EQ(sys::read_at(h, buf, 4, 3, got), 0);
  EXPECT_EQ(std::string(buf, got), "3456");
  EXPECT_EQ(sys::read_at(h, buf, 16, 6, got), 0);  // up to the end
  EXPECT_EQ(std::string(buf, got), "6789");
  EXPECT_EQ(sys::read_at(h, buf, 4, 20, got), 0);  // past it
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(sys::write_at(h, "ab", 2, 1), 0);
  EXPECT_EQ(sys::read_at(h, buf, 4, 0, got), 0);
  EXPECT_EQ(std::string(buf, got), "0ab3");
  std::uint64_t size = 0;
  EXPECT_EQ(sys::set_size(h, 4), 0);
  EXPECT_EQ(sys::size_of(h, size), 0);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(sys::set_size(h, 6), 0);
  EXPECT_EQ(sys::size_of(h, size), 0);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(sys::close_file(h), 0);
  EXPECT_EQ(get("shell"), std::string("0ab3\0\0", 6));
}

TEST_F(FileLayer, RenamesAndLinks) {
  put("old", "old\r\n");
  put("new", "new\r\n");
  put("taken", "taken\r\n");
  // Never over an existing name...
  EXPECT_EQ(sys::rename_new(path("new"), path("taken")), EEXIST);
  EXPECT_EQ(get("taken"), "taken\r\n");
  EXPECT_EQ(sys::rename_new(path("new"), path("free")), 0);
  EXPECT_EQ(info("new").kind, sys::Kind::missing);
  // ...or over it, in one step.
  EXPECT_EQ(sys::rename_over(path("free"), path("taken")), 0);
  EXPECT_EQ(get("taken"), "new\r\n");
  // A second name is the same file; a taken name is refused.
  ASSERT_EQ(sys::link_new(path("old"), path("second")), 0);
  EXPECT_TRUE(sys::same_file(info("old"), info("second")));
  EXPECT_EQ(sys::link_new(path("old"), path("taken")), EEXIST);
  EXPECT_EQ(sys::remove_file(path("second")), 0);
  EXPECT_EQ(get("old"), "old\r\n");
  EXPECT_EQ(sys::remove_file(path("second")), ENOENT);
}

struct LockCase {
  const char* name;
  bool first_exclusive, second_exclusive;
  bool second_gets_it;
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

class FolderLockTest : public FileLayer,
                       public ::testing::WithParamInterface<LockCase> {};

// Two holders in one process stand for two runs: builds share the lock,
// an addition has it alone; once released, anyone gets it.
TEST_P(FolderLockTest, SharesOrExcludes) {
  const LockCase& c = GetParam();
  sys::FolderLock first, second;
  ASSERT_EQ(first.try_lock(folder(), c.first_exclusive), 0);
  EXPECT_EQ(second.try_lock(folder(), c.second_exclusive),
            c.second_gets_it ? 0 : EWOULDBLOCK);
  second.release();
  first.release();
  EXPECT_EQ(second.try_lock(folder(), true), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Locks, FolderLockTest,
    ::testing::Values(LockCase{"shared_shared", false, false, true},
                      LockCase{"shared_exclusive", false, true, false},
                      LockCase{"exclusive_shared", true, false, false},
                      LockCase{"exclusive_exclusive", true, true, false}),
    [](const ::testing::TestParamInfo<LockCase>& i) { return i.param.name; });

// What stands in the lock file's place and is no regular file is refused,
// as itself: a link is not followed (a dangling one would make a file
// where it points), and nothing is made or changed.
struct LockFileCase {
  const char* name;
  enum { folder, dangling, link } kind;
  int err;
};

void PrintTo(const LockFileCase& c, std::ostream* os) { *os << c.name; }

class LockFileTest : public FileLayer,
                     public ::testing::WithParamInterface<LockFileCase> {};

TEST_P(LockFileTest, RefusesWhatIsNoRegularFile) {
  const LockFileCase& c = GetParam();
  const std::string lock = path("varniko.lck"), target = path("target");
  std::error_code ec;
  if (c.kind == LockFileCase::folder) {
    fs::create_directory(lock);
  } else {
    if (c.kind == LockFileCase::link) put("target", "");
    fs::create_symlink(target, lock, ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  }
  sys::FolderLock l;
  EXPECT_EQ(l.try_lock(folder(), true), c.err);
  EXPECT_EQ(l.try_lock(folder(), false), c.err);
  EXPECT_EQ(fs::exists(target), c.kind == LockFileCase::link);
  EXPECT_EQ(fs::symlink_status(lock).type(), c.kind == LockFileCase::folder
                                                 ? fs::file_type::directory
                                                 : fs::file_type::symlink);
}

INSTANTIATE_TEST_SUITE_P(
    LockFiles, LockFileTest,
    ::testing::Values(
        LockFileCase{"folder", LockFileCase::folder, EISDIR},
        LockFileCase{"dangling_link", LockFileCase::dangling, sys::kNotRegular},
        LockFileCase{"link_to_a_file", LockFileCase::link, sys::kNotRegular}),
    [](const ::testing::TestParamInfo<LockFileCase>& i) {
      return i.param.name;
    });

}  // namespace
