/*
 * Streams text block by block, dropping CRs and ending at the first Ctrl-Z. Pieces and lines both
 * go through more(), which refills the buffer and leaves pos_ on a byte that counts as text. Once
 * ended_ is set it stays set, so the source is not read again.
 */
#include "names/dostext.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace names {

long StringSource::read(char* buf, std::size_t n) {
  std::size_t k = n < text_.size() ? n : text_.size();
  std::memcpy(buf, text_.data(), k);
  text_.remove_prefix(k);
  return static_cast<long>(k);
}

long FdSource::read(char* buf, std::size_t n) {
  for (;;) {
    ssize_t r = ::read(fd_, buf, n);
    if (r >= 0 || errno != EINTR) return static_cast<long>(r);
  }
}

bool DosReader::more() {
  while (!ended_) {
    while (pos_ < fill_) {
      char c = buf_[pos_];
      if (c == '\r') {
        ++pos_;
      } else if (c == 0x1A) {
        ended_ = true;
        return false;
      } else {
        return true;
      }
    }
    long r = src_.read(buf_, sizeof buf_);
    if (r <= 0) {
      // EIO stands in when errno is 0, so a failed read still leaves a nonzero code.
      if (r < 0) error_ = errno ? errno : EIO;
      ended_ = true;
      return false;
    }
    pos_ = 0;
    fill_ = static_cast<std::size_t>(r);
  }
  return false;
}

int DosReader::next() {
  if (!more()) return -1;
  return static_cast<unsigned char>(buf_[pos_++]);
}

bool DosReader::read_piece(std::string& piece, std::size_t max_chars) {
  std::string got;
  // With max_chars 2, a final "ab" comes back without eof_; the next call sets it and returns
  // false.
  while (got.size() < max_chars) {
    int c = next();
    if (c < 0) {
      eof_ = true;
      break;
    }
    got.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  if (got.empty()) return false;
  piece.swap(got);
  return true;
}

bool DosReader::read_line(std::string& line) {
  line.clear();
  for (;;) {
    if (!more()) {
      eof_ = true;
      break;
    }
    // Take the run of ordinary bytes up to a line feed, CR or Ctrl-Z at once.
    const char* start = buf_ + pos_;
    std::size_t n = 0;
    while (pos_ + n < fill_) {
      char c = start[n];
      if (c == '\n' || c == '\r' || c == 0x1A) break;
      ++n;
    }
    line.append(start, n);
    pos_ += n;
    // A run stopped by a CR, a Ctrl-Z or the block's end goes back to more(): "ab\rc\n" gives
    // "abc\n".
    if (pos_ < fill_ && buf_[pos_] == '\n') {
      ++pos_;
      line.push_back('\n');
      return true;
    }
  }
  if (line.empty()) return false;
  line.push_back('\n');
  return true;
}

}  // namespace names
