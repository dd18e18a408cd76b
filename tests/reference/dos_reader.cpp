#include "reference/dos_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace reference {

namespace {

// Closes up n bytes of text over each CR in them; returns the new length.
std::size_t remove_crs(char* p, std::size_t n) {
  char* cr = static_cast<char*>(std::memchr(p, '\r', n));
  if (!cr) return n;
  char* out = cr;
  const char* in = cr + 1;
  const char* stop = p + n;
  while (in < stop) {
    const char* next =
        static_cast<const char*>(std::memchr(in, '\r', stop - in));
    std::size_t run = static_cast<std::size_t>((next ? next : stop) - in);
    std::memmove(out, in, run);
    out += run;
    in += run + 1;
  }
  return static_cast<std::size_t>(out - p);
}

}  // namespace

void DosReader::clean(std::size_t n) {
  char* p = buf_ + end_;
  if (const void* z = std::memchr(p, 0x1A, n)) {
    n = static_cast<std::size_t>(static_cast<const char*>(z) - p);
    ended_ = true;
  }
  end_ += lines_ ? n : remove_crs(p, n);
  if (!lines_) clean_to_ = end_;
}

void DosReader::clean_rest() {
  if (clean_to_ < pos_) clean_to_ = pos_;
  if (clean_to_ >= end_) return;
  end_ = clean_to_ + remove_crs(buf_ + clean_to_, end_ - clean_to_);
  clean_to_ = end_;
}

std::size_t DosReader::fill(std::size_t want, bool tidy) {
  for (;;) {
    if (tidy) clean_rest();
    if (end_ - pos_ >= want || ended_ || end_ - pos_ == kBuffer) break;
    if (pos_ > 0) {
      std::memmove(buf_, buf_ + pos_, end_ - pos_);
      end_ -= pos_;
      clean_to_ = clean_to_ > pos_ ? clean_to_ - pos_ : 0;
      pos_ = 0;
    }
    int err = 0;
    long r = src_.read(buf_ + end_, kBuffer - end_, err);
    if (r <= 0) {
      if (r < 0) error_ = err ? err : EIO;
      ended_ = true;
    } else {
      clean(static_cast<std::size_t>(r));
    }
  }
  return end_ - pos_;
}

bool DosReader::skip_piece_slow(std::size_t max_chars) {
  std::size_t avail = fill(max_chars);
  if (avail == 0) {
    eof_ = true;
    return false;
  }
  std::size_t n = avail < max_chars ? avail : max_chars;
  if (const void* lf = std::memchr(buf_ + pos_, '\n', n)) {
    std::size_t at =
        static_cast<std::size_t>(static_cast<const char*>(lf) - buf_);
    name_size_ = at - pos_;
    pos_ = at + 1;
    return true;
  }
  if (n < max_chars) eof_ = true;  // a final piece without line feed
  name_size_ = n;
  pos_ += n;
  return true;
}

bool DosReader::read_piece(std::string_view& piece, std::size_t max_chars) {
  if (end_ - pos_ < max_chars || clean_to_ < end_) fill(max_chars);
  std::size_t from = pos_;  // after fill, which may move the text
  if (!skip_piece(max_chars)) return false;
  piece = std::string_view(buf_ + from, pos_ - from);
  return true;
}

bool DosReader::read_piece(std::string& piece, std::size_t max_chars) {
  std::string_view view;
  if (!read_piece(view, max_chars)) return false;
  piece.assign(view.data(), view.size());
  return true;
}

bool DosReader::read_chunk_slow(std::string_view& chunk, bool& line_end) {
  // Reading by lines, the buffer ran out before a line feed: refill it
  // as it comes, so that a line now lying whole goes the fast way.
  if (lines_ && !mid_line_ &&
      (pos_ == end_ || !std::memchr(buf_ + pos_, '\n', end_ - pos_))) {
    fill(kBuffer, false);
    if (pos_ < end_ && std::memchr(buf_ + pos_, '\n', end_ - pos_))
      return read_chunk(chunk, line_end);
  }
  std::size_t avail = fill(mid_line_ ? 1 : kHead);
  if (avail == 0) {
    if (!mid_line_) {
      eof_ = true;
      return false;
    }
    // A final line without line feed gets one.
    mid_line_ = false;
    chunk = "\n";
    line_end = true;
    ++lines_read_;
    eof_ = true;
    return true;
  }
  const char* p = buf_ + pos_;
  if (const void* lf = std::memchr(p, '\n', avail)) {
    std::size_t n = static_cast<std::size_t>(static_cast<const char*>(lf) - p);
    chunk = std::string_view(p, n + 1);
    pos_ += n + 1;
    line_end = true;
    ++lines_read_;
    mid_line_ = false;
    return true;
  }
  if (ended_) {
    // The rest of the text is a final line without line feed.
    buf_[end_] = '\n';
    chunk = std::string_view(p, avail + 1);
    pos_ = end_;
    line_end = true;
    ++lines_read_;
    mid_line_ = false;
    eof_ = true;
    return true;
  }
  chunk = std::string_view(p, avail);
  pos_ = end_;
  line_end = false;
  mid_line_ = true;
  return true;
}

bool DosReader::read_line(std::string& line) {
  std::string_view chunk;
  bool line_end = false;
  line.clear();
  while (!line_end) {
    if (!read_chunk(chunk, line_end)) return !line.empty();
    line.append(chunk.data(), chunk.size());
  }
  return true;
}

bool DosReader::read_line_head(std::string& head, std::size_t keep,
                               std::size_t& length) {
  std::string_view chunk;
  bool line_end = false;
  head.clear();
  length = 0;
  if (!read_chunk(chunk, line_end)) return false;
  for (;;) {
    if (line_end) chunk.remove_suffix(1);  // its line feed
    if (head.size() < keep) head.append(chunk.substr(0, keep - head.size()));
    length += chunk.size();
    if (line_end || !read_chunk(chunk, line_end)) return true;
  }
}

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";
// The most of an unfinished line that a read into the caller's buffer
// copies there first; a longer one is gathered in the buffer.
constexpr std::size_t kHeld = 256;

const char* find_high(const char* p, const char* end) {
  while (p < end && static_cast<unsigned char>(*p) < 0x80) ++p;
  return p;
}

}  // namespace

long Cp437Source::read(char* buf, std::size_t n, int& err) {
  if (n == 0) return 0;
  for (;;) {
    if (pos_ < ready_) {
      std::size_t k = std::min(n, ready_ - pos_);
      std::memcpy(buf, buf_ + pos_, k);
      pos_ += k;
      return static_cast<long>(k);
    }
    if (ended_) {
      if (in_ < end_) {  // a last line without LF
        finish_line(end_);
        continue;
      }
      if (error_) {
        err = error_;
        return -1;
      }
      return 0;
    }
    // Only an unfinished line without a byte above 127 is held: the rest
    // can be read straight into the caller's buffer.
    if (!start_ && !raw_ && !line_high_ && end_ - in_ <= kHeld &&
        end_ - in_ < std::min(n, kMaxLine)) {
      if (long k = read_direct(buf, n, err)) return k;
      continue;
    }
    fill();
    process();
  }
}

long Cp437Source::read_direct(char* out, std::size_t n, int& err) {
  const std::size_t held = end_ - in_;
  const std::size_t want = std::min(n, kMaxLine);
  std::memcpy(out, buf_ + in_, held);
  long r = src_.read(out + held, want - held, err);
  if (r <= 0) {
    if (r < 0) error_ = err ? err : EIO;
    ended_ = true;
    return 0;
  }
  const std::size_t m = held + static_cast<std::size_t>(r);
  const char* high = find_high(out + held, out + m);
  // The start of the line that holds the first byte above 127 or, when
  // there is none, of the unfinished last line.
  std::size_t from = static_cast<std::size_t>(high - out);
  while (from > held && out[from - 1] != '\n') --from;
  if (from == held) from = 0;  // the held text has no LF
  pos_ = ready_ = in_ = 0;
  end_ = m - from;
  std::memcpy(buf_, out + from, end_);
  scan_ = static_cast<std::size_t>(high - out) - from;
  line_high_ = high != out + m;
  process();
  return static_cast<long>(from);
}

bool Cp437Source::fill() {
  // Nothing is ready: keep only the text not yet judged.
  if (in_ > 0) {
    std::memmove(buf_, buf_ + in_, end_ - in_);
    end_ -= in_;
    scan_ -= in_;
    in_ = 0;
  }
  pos_ = ready_ = 0;
  int err = 0;
  long r = src_.read(buf_ + end_, kMaxLine - end_, err);
  if (r <= 0) {
    if (r < 0) error_ = err ? err : EIO;
    ended_ = true;
    return false;
  }
  end_ += static_cast<std::size_t>(r);
  return true;
}

void Cp437Source::pass(std::size_t n) {
  if (ready_ != in_) std::memmove(buf_ + ready_, buf_ + in_, n);
  ready_ += n;
  in_ += n;
  if (scan_ < in_) scan_ = in_;
}

void Cp437Source::finish_line(std::size_t stop) {
  std::string_view line(buf_ + in_, stop - in_);
  if (line_high_ && !raw_ && names::is_utf8_text(line)) {
    line_.clear();
    names::GameText t = names::utf8_to_cp437(line);
    line_ += t.bytes;
    reduced_ += t.reduced;
    unshowable_ += t.unshowable;
    // Never longer than the line it comes from.
    std::memcpy(buf_ + ready_, line_.data(), line_.size());
    ready_ += line_.size();
    in_ = scan_ = stop;
  } else {
    pass(stop - in_);
  }
  line_high_ = false;
}

void Cp437Source::process() {
  if (start_) {
    std::size_t k = std::min<std::size_t>(end_ - in_, 3);
    bool bom = std::memcmp(buf_ + in_, kBom, k) == 0;
    if (bom && k < 3 && !ended_) return;  // wait for the rest of it
    start_ = false;
    if (bom && k == 3) pos_ = ready_ = in_ = scan_ = in_ + 3;
  }
  while (scan_ < end_) {
    if (raw_) {
      const void* lf = std::memchr(buf_ + scan_, '\n', end_ - scan_);
      pass((lf ? static_cast<const char*>(lf) + 1 : buf_ + end_) - buf_ - in_);
      if (lf) raw_ = false;
      continue;
    }
    if (!line_high_) {
      // The whole lines before the first byte above 127 pass in one.
      const char* high = find_high(buf_ + scan_, buf_ + end_);
      std::size_t h = static_cast<std::size_t>(high - buf_);
      std::size_t from = h;
      while (from > scan_ && buf_[from - 1] != '\n') --from;
      if (from > scan_) pass(from - in_);
      scan_ = h;
      if (h == end_) break;
      line_high_ = true;
    }
    const void* lf = std::memchr(buf_ + scan_, '\n', end_ - scan_);
    if (!lf) {
      scan_ = end_;
      break;
    }
    finish_line(static_cast<std::size_t>(static_cast<const char*>(lf) - buf_) +
                1);
  }
  // An unfinished line that fills the buffer is too long to convert.
  if (end_ - in_ == kMaxLine) {
    raw_ = true;
    line_high_ = false;
    pass(end_ - in_);
  }
}

std::string line_to_cp437(std::string_view line) {
  if (!names::is_utf8_text(line)) return std::string(line);
  return names::utf8_to_cp437(line).bytes;
}

std::size_t game_length(std::string_view text) {
  return names::is_utf8_text(text) ? names::utf8_to_cp437(text).bytes.size()
                                   : text.size();
}

}  // namespace reference
