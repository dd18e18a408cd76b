// Writes text lines to a file descriptor as DOS text (CR LF line ends),
// buffered, keeping the first error.
#pragma once

#include <string>
#include <string_view>

namespace names {

class CrlfWriter {
 public:
  explicit CrlfWriter(int fd) : fd_(fd) {}
  CrlfWriter(const CrlfWriter&) = delete;
  CrlfWriter& operator=(const CrlfWriter&) = delete;

  // Queues text, every line feed as CR LF. Returns false once a write
  // has failed.
  bool write(std::string_view text);

  // Writes what is queued, forces it to the disk and closes the file.
  // Returns 0 or the errno of the first failure.
  int finish();

  int error() const { return error_; }

 private:
  bool flush();

  int fd_;
  std::string buf_;
  int error_ = 0;
};

}  // namespace names
