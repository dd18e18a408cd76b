#include "names/crlf_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

TEST(CrlfWriter, WritesEveryLineFeedAsCrLf) {
  char path[] = "/tmp/varniko-crlf-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  names::CrlfWriter w(fd);
  std::string big(200000, 'b');
  EXPECT_TRUE(w.write("Ann\n"));
  EXPECT_TRUE(w.write(big + "\n"));
  EXPECT_TRUE(w.write(std::string("\0\n", 2)));
  // Lines split across calls, and a line feed at the buffer's last byte.
  EXPECT_TRUE(w.write("Bo"));
  EXPECT_TRUE(w.write("b\nCy"));
  EXPECT_TRUE(w.write(std::string(65536 - 2 - 5, 'c') + "\n"));
  EXPECT_EQ(w.finish(), 0);
  close(fd);
  std::ifstream f(path, std::ios::binary);
  std::stringstream got;
  got << f.rdbuf();
  EXPECT_EQ(got.str(), "Ann\r\n" + big + "\r\n" + std::string("\0\r\n", 3) +
                           "Bob\r\nCy" + std::string(65536 - 2 - 5, 'c') +
                           "\r\n");
  unlink(path);
}

TEST(CrlfWriter, ReportsAFullDisk) {
  int fd = open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  names::CrlfWriter w(fd);
  w.write("Ann\n");  // queued; the failure shows when it is written
  EXPECT_EQ(w.finish(), ENOSPC);
  EXPECT_FALSE(w.write("Bob\n"));
  close(fd);
}

}  // namespace
