#include "names/crlf_writer.h"

#include <unistd.h>

#include <cerrno>

namespace names {

namespace {
constexpr std::size_t kFlushAt = 64 * 1024;
}

bool CrlfWriter::write(std::string_view text) {
  if (error_) return false;
  for (char c : text) {
    if (c == '\n') buf_.push_back('\r');
    buf_.push_back(c);
  }
  return buf_.size() < kFlushAt || flush();
}

bool CrlfWriter::flush() {
  std::size_t done = 0;
  while (done < buf_.size() && !error_) {
    ssize_t n = ::write(fd_, buf_.data() + done, buf_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      error_ = n < 0 ? errno : EIO;
    else
      done += static_cast<std::size_t>(n);
  }
  buf_.clear();
  return !error_;
}

int CrlfWriter::finish() {
  flush();
  if (!error_ && fsync(fd_) != 0 && errno != EINVAL) error_ = errno;
  if (close(fd_) != 0 && !error_ && errno != EINTR) error_ = errno;
  fd_ = -1;
  return error_;
}

}  // namespace names
