#include "names/crlf_writer.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#endif

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include "sys/file.h"
#include "tests/unit/temp.h"

namespace {

// A new file in a scratch folder, made through the file layer so that
// the handle is the platform's own; removed with the folder at the end.
class ScratchFile {
 public:
  ScratchFile() : path_(folder_.path("out")) {
    sys::create_new(path_, 0600, h_);
  }
  ~ScratchFile() {
    if (h_ != sys::kNoHandle) sys::close_file(h_);
  }
  sys::Handle handle() const { return h_; }
  const std::string& path() const { return path_; }
  void close() {
    sys::close_file(h_);
    h_ = sys::kNoHandle;
  }
  std::string contents() const {
    std::ifstream f(path_, std::ios::binary);
    std::stringstream got;
    got << f.rdbuf();
    return got.str();
  }

 private:
  temp::ScratchFolder folder_;
  std::string path_;
  sys::Handle h_ = sys::kNoHandle;
};

TEST(CrlfWriter, WritesEveryLineFeedAsCrLf) {
  ScratchFile file;
  ASSERT_NE(file.handle(), sys::kNoHandle);
  names::CrlfWriter w(file.handle());
  std::string big(200000, 'b');
  EXPECT_TRUE(w.write("Ann\n"));
  EXPECT_TRUE(w.write(big + "\n"));
  EXPECT_TRUE(w.write(std::string("\0\n", 2)));
  // Lines split across calls, and a line feed at the buffer's last byte.
  EXPECT_TRUE(w.write("Bo"));
  EXPECT_TRUE(w.write("b\nCy"));
  EXPECT_TRUE(w.write(std::string(65536 - 2 - 5, 'c') + "\n"));
  EXPECT_EQ(w.finish(), 0);
  file.close();
  EXPECT_EQ(file.contents(), "Ann\r\n" + big + "\r\n" +
                                 std::string("\0\r\n", 3) + "Bob\r\nCy" +
                                 std::string(65536 - 2 - 5, 'c') + "\r\n");
}

// A file open only for reading: the system refuses the write, whatever
// its reason, and the writer keeps that error.
TEST(CrlfWriter, ReportsAFailedWrite) {
  ScratchFile file;
  ASSERT_NE(file.handle(), sys::kNoHandle);
  sys::Handle ro;
  sys::FileInfo info;
  ASSERT_EQ(sys::open_read(file.path(), ro, info), 0);
  names::CrlfWriter w(ro);
  w.write("Ann\n");  // queued; the failure shows when it is written
  int err = w.finish();
  EXPECT_NE(err, 0);
  EXPECT_FALSE(w.write("Bob\n"));
  EXPECT_EQ(w.error(), err);
  sys::close_file(ro);
  EXPECT_EQ(file.contents(), "");
}

// The full disk's own error passes through; only where the system has a
// device that is always full (Linux: /dev/full). On Windows a handle is no
// file descriptor, and no such device exists.
TEST(CrlfWriter, ReportsAFullDisk) {
#ifdef _WIN32
  GTEST_SKIP() << "no device that is always full";
#else
  int fd = open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  names::CrlfWriter w(fd);
  w.write("Ann\n");
  EXPECT_EQ(w.finish(), ENOSPC);
  EXPECT_FALSE(w.write("Bob\n"));
  sys::close_file(fd);
#endif
}

}  // namespace
