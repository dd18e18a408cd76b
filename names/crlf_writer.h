// Writes text lines to a file as DOS text (CR LF line ends), buffered,
// keeping the first error.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "sys/file.h"

namespace names {

class CrlfWriter {
 public:
  explicit CrlfWriter(sys::Handle h) : h_(h) {}
  CrlfWriter(const CrlfWriter&) = delete;
  CrlfWriter& operator=(const CrlfWriter&) = delete;

  // Queues text, every line feed as CR LF. Returns false once a write
  // has failed.
  bool write(std::string_view text);

  // Queues one line whose only line feed is its last byte.
  bool write_line(std::string_view line) {
    std::size_t n = line.size();
    if (n == 0 || used_ + n + 1 > kBuffer) return write(line);
    std::memcpy(buf_ + used_, line.data(), n - 1);
    used_ += n - 1;
    buf_[used_++] = '\r';
    buf_[used_++] = '\n';
    return !error_;
  }

  // Queues text that is in its written form already.
  bool write_raw(std::string_view text) {
    // A large run goes out from where it lies, without a copy.
    if (used_ + text.size() > kBuffer || text.size() >= kDirect) {
      if (!flush()) return false;
      if (text.size() >= kDirect) return write_through(text);
    }

    std::memcpy(buf_ + used_, text.data(), text.size());
    used_ += text.size();
    return !error_;
  }

  // Writes what is queued and forces it to the disk; the file stays
  // open. Returns 0 or the code of the first failure.
  int finish();

  int error() const { return error_; }

 private:
  bool flush();
  // Writes text straight to the file (the buffer is empty).
  bool write_through(std::string_view text);

  sys::Handle h_;
  static constexpr std::size_t kBuffer = 65536;
  static constexpr std::size_t kDirect = 16384;
  char buf_[kBuffer];
  std::size_t used_ = 0;
  std::size_t unsynced_ = 0;  // bytes written since the last writeback hint
  int error_ = 0;
};

}  // namespace names
