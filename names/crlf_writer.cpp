#include "names/crlf_writer.h"

#include <cstring>

namespace names {

bool CrlfWriter::write(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end && !error_) {
    // The run up to and including the next line feed, as far as the
    // buffer takes it; the line feed gets its CR in front.
    std::size_t room = kBuffer - used_;
    if (room < 2) {
      flush();
      continue;
    }
    std::size_t span = static_cast<std::size_t>(end - p);
    if (span > room - 1) span = room - 1;
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', span));
    std::size_t run = lf ? static_cast<std::size_t>(lf - p) : span;
    std::memcpy(buf_ + used_, p, run);
    used_ += run;
    p += run;
    if (lf) {
      buf_[used_++] = '\r';
      buf_[used_++] = '\n';
      ++p;
    }
  }
  return !error_;
}

namespace {
// How much is written before the disk is asked to start on it.
constexpr std::size_t kWritebackEvery = 1 << 20;
}  // namespace

bool CrlfWriter::flush() {
  write_through(std::string_view(buf_, used_));
  used_ = 0;
  return !error_;
}

bool CrlfWriter::write_through(std::string_view text) {
  if (!text.empty() && !error_)
    error_ = sys::write_all(h_, text.data(), text.size());
  unsynced_ += text.size();
  if (unsynced_ >= kWritebackEvery && !error_) {
    sys::start_writeback(h_);
    unsynced_ = 0;
  }
  return !error_;
}

int CrlfWriter::finish() {
  flush();
  if (!error_) error_ = sys::sync(h_);
  return error_;
}

}  // namespace names
