/*
 * Expands line feeds to CR LF and buffers the text on its way to the file; the first error stops
 * later writes.
 */
#include "names/crlf_writer.h"

#include <cstring>

namespace names {

bool CrlfWriter::write(std::string_view text) {
  // For "a\nb" the loop queues a and CR LF, leaving b.
  for (std::size_t lf; (lf = text.find('\n')) != text.npos;
       text.remove_prefix(lf + 1))
    if (!write_raw(text.substr(0, lf)) || !write_raw("\r\n")) return false;
  return write_raw(text);
}

namespace {
// How much is written before the disk is asked to start on it.
constexpr std::size_t kWritebackEvery = 1 << 20;
}  // namespace

bool CrlfWriter::flush() {
  write_through(std::string_view(buf_, used_));
  // Emptied after a failure too, so later lines still fit.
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
  // Skipped after a failed write, to keep that first code.
  if (!error_) error_ = sys::sync(h_);
  return error_;
}

}  // namespace names
