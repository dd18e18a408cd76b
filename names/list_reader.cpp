#include "names/list_reader.h"

#include <cerrno>
#include <cstring>

#include "names/cp437.h"

namespace names {

namespace {

constexpr char kCtrlZ = 0x1A;

// The first byte of [p, end) that does not belong to a plain line:
// printable ASCII, an LF, or a CR right before an LF. Adds to lfs and crs
// the LFs and CRs it passes over. Sixteen bytes at a time (GCC and Clang
// vectors, which every target of the program has). A CR as the last byte
// is not known to be plain, and so stops it.
const char* first_unplain(const char* p, const char* end, std::uint64_t& lfs,
                          std::uint64_t& crs) {
  typedef signed char Bytes __attribute__((vector_size(16)));
  typedef unsigned char Lanes __attribute__((vector_size(16)));
  // Lane counts of LFs and CRs, added up every 252 blocks so that none
  // overflows.
  Lanes lf_lanes = {}, cr_lanes = {};
  int blocks = 0;
  auto add_up = [&] {
    for (int k = 0; k < 16; ++k) {
      lfs += lf_lanes[k];
      crs += cr_lanes[k];
    }
    lf_lanes = cr_lanes = Lanes{};
    blocks = 0;
  };
  // The lanes of the sixteen bytes at q that are plain: 0x20 to 0x7E, an
  // LF, or a CR before an LF; lf and cr get the lanes of LFs and of CRs.
  // One more than a byte, taken as signed, is above 0x20 for just 0x20 to
  // 0x7E: 0x7F and what lies above it wrap round to the negative.
  auto plain = [](const char* q, Bytes& lf, Bytes& cr) {
    Lanes v;
    Bytes after;
    std::memcpy(&v, q, 16);
    std::memcpy(&after, q + 1, 16);
    lf = (Bytes)(v == '\n');
    cr = (Bytes)(v == '\r');
    const Bytes printable = (Bytes)((Bytes)(Lanes)(v + 1) > 0x20);
    return (Bytes)(printable | lf | (cr & (after == '\n')));
  };
  auto all = [](Bytes b) {
    std::uint64_t half[2];
    std::memcpy(half, &b, 16);
    return (half[0] & half[1]) == ~std::uint64_t{0};
  };
  // Sixty-four bytes a test: most of a buffer is plain. A mask lane is -1,
  // so subtracting masks counts.
  while (end - p > 64) {
    Bytes lf[4], cr[4];
    const Bytes ok = plain(p, lf[0], cr[0]) & plain(p + 16, lf[1], cr[1]) &
                     plain(p + 32, lf[2], cr[2]) & plain(p + 48, lf[3], cr[3]);
    if (!all(ok)) break;
    lf_lanes -= (Lanes)(Bytes)(lf[0] + lf[1] + lf[2] + lf[3]);
    cr_lanes -= (Lanes)(Bytes)(cr[0] + cr[1] + cr[2] + cr[3]);
    p += 64;
    if ((blocks += 4) >= 252) add_up();
  }
  while (end - p > 16) {
    Bytes lf, cr;
    if (!all(plain(p, lf, cr))) break;
    lf_lanes -= (Lanes)lf;
    cr_lanes -= (Lanes)cr;
    p += 16;
    if (++blocks >= 252) add_up();
  }
  add_up();
  for (; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c < 0x7F) continue;
    if (c == '\n') {
      ++lfs;
      continue;
    }
    if (c == '\r' && end - p > 1 && p[1] == '\n') {
      ++crs;
      continue;
    }
    break;
  }
  return p;
}

// Appends p[0..n) to out without its CRs.
void append_without_crs(const char* p, std::size_t n, std::string& out) {
  for (;;) {
    const void* cr = std::memchr(p, '\r', n);
    std::size_t k =
        cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - p) : n;
    out.append(p, k);
    if (!cr) return;
    p += k + 1;
    n -= k + 1;
  }
}

}  // namespace

bool ListReader::fill() {
  if (source_done_) return false;
  if (pos_ > 0) {
    std::memmove(buf_, buf_ + pos_, end_ - pos_);
    end_ -= pos_;
    plain_to_ = plain_to_ > pos_ ? plain_to_ - pos_ : 0;
    pos_ = 0;
  }
  if (end_ == kMaxLine) return false;
  int err = 0;
  long r = src_.read(buf_ + end_, kMaxLine - end_, err);
  if (r <= 0) {
    if (r < 0) error_ = err ? err : EIO;
    source_done_ = true;
    return false;
  }
  end_ += static_cast<std::size_t>(r);
  return true;
}

void ListReader::start() {
  // The mark is looked for in the file's first three bytes, however they
  // come.
  started_ = true;
  while (end_ < kUtf8Bom.size() && fill()) {
  }
  if (end_ >= kUtf8Bom.size() &&
      std::memcmp(buf_, kUtf8Bom.data(), kUtf8Bom.size()) == 0) {
    bom_ = true;
    pos_ = kUtf8Bom.size();
  }
}

std::size_t ListReader::find_line_end() {
  std::size_t from = pos_;
  for (;;) {
    if (const void* lf = std::memchr(buf_ + from, '\n', end_ - from))
      return static_cast<std::size_t>(static_cast<const char*>(lf) - buf_);
    if (end_ - pos_ >= kMaxLine) return std::string::npos;
    const std::size_t searched = end_ - pos_;
    if (!fill()) return std::string::npos;
    from = pos_ + searched;
  }
}

void ListReader::end_at_ctrl_z(std::size_t at) {
  text_done_ = true;
  z_line_ = line_;
  z_at_ = at + 1;
  pos_ = z_at_;
}

void ListReader::hand_out(std::size_t n, bool lf, ListLine& line) {
  run_counted_ = false;
  const char* p = buf_ + pos_;
  const void* zp = std::memchr(p, kCtrlZ, n);
  const std::size_t read =
      zp ? static_cast<std::size_t>(static_cast<const char*>(zp) - p) : n;

  // Its bytes: CRs at its end cost no copy. A CR with text after it, here
  // or after the CRs that ended the part before, is a line end of CR alone.
  std::size_t keep = read;
  while (keep > 0 && p[keep - 1] == '\r') --keep;
  const void* cr = std::memchr(p, '\r', keep);
  line.cr = line.cr || cr || keep < read;
  line.cr_break = line.cr_break || cr || (long_cr_ && keep > 0);
  long_cr_ = keep < read || (long_cr_ && keep == 0);
  if (cr) {
    bytes_.clear();
    const std::size_t at =
        static_cast<std::size_t>(static_cast<const char*>(cr) - p);
    bytes_.append(p, at);
    append_without_crs(p + at, keep - at, bytes_);
    line.bytes = bytes_;
  } else {
    line.bytes = std::string_view(p, keep);
  }
  line.text = line.bytes;
  line.high = line.high || beyond_ascii(std::string_view(p, read));
  // A whole line is judged whole, up to its LF, as to UTF-8; a long one
  // is never converted.
  if (!in_long_ &&
      (line.high ||
       (zp && beyond_ascii(std::string_view(p + read, n - read)))) &&
      is_utf8_text(std::string_view(p, n))) {
    line.utf8 = true;
    GameText t = utf8_to_cp437(std::string_view(p, read));
    text_.clear();
    append_without_crs(t.bytes.data(), t.bytes.size(), text_);
    line.text = text_;
    line.reduced = static_cast<std::uint32_t>(t.reduced);
    line.unshowable = static_cast<std::uint32_t>(t.unshowable);
  }
  line.size += line.bytes.size();
  line.chars += line.text.size();
  line.lf = lf && !zp;
  line.ctrl_z = zp != nullptr;
  line.last = !in_long_ || lf || zp || (pos_ + n == end_ && source_done_);
  cr_seen_ = cr_seen_ || line.cr;
  lf_seen_ = lf_seen_ || line.lf;
  if (zp) {
    end_at_ctrl_z(pos_ + read);
  } else {
    pos_ += n + (lf ? 1 : 0);
    if (line.last && !lf) text_done_ = true;
  }
  if (line.last) {
    in_long_ = false;
    ++line_;
    line.open_whole =
        !line.lf && line.chars > 0 && line.chars % kPieceChars == 0;
    if (line.cr_break && !cr_break_line_) cr_break_line_ = line.number;
  }
}

bool ListReader::next(ListLine& line) {
  if (!started_) start();
  if (in_long_) {
    // The next part of a long line.
    line = long_;
    if (pos_ == end_) fill();
    const void* lf = std::memchr(buf_ + pos_, '\n', end_ - pos_);
    hand_out(lf ? static_cast<std::size_t>(static_cast<const char*>(lf) -
                                           (buf_ + pos_))
                : end_ - pos_,
             lf != nullptr, line);
    long_ = line;
    long_.first = false;
    return true;
  }
  if (text_done_) return false;
  line = ListLine();
  line.number = line_;
  long_cr_ = false;
  const std::size_t lf = find_line_end();
  if (lf == std::string::npos && end_ - pos_ >= kMaxLine) {
    in_long_ = true;
    long_ = line;
    return next(line);
  }
  hand_out((lf == std::string::npos ? end_ : lf) - pos_,
           lf != std::string::npos, line);
  // Text that ends without a line end is a line only when it holds a byte
  // other than CR: nothing at the very end, or before a Ctrl-Z, is none.
  if (line.lf || line.size > 0) return true;
  --line_;
  return false;
}

std::string_view ListReader::plain() {
  if (!started_) start();
  if (in_long_ || text_done_) return {};
  for (int round = 0; round < 2; ++round) {
    if (pos_ == end_ && !fill()) return {};
    if (plain_to_ <= pos_) {
      plain_to_ = pos_;
      run_lfs_ = run_crs_ = 0;
      run_counted_ = true;
    } else if (!run_counted_) {
      count_cr_lf(buf_ + pos_, plain_to_ - pos_, run_crs_, run_lfs_);
      run_counted_ = true;
    }
    plain_to_ = static_cast<std::size_t>(
        first_unplain(buf_ + plain_to_, buf_ + end_, run_lfs_, run_crs_) -
        buf_);
    std::size_t stop = plain_to_;
    while (stop > pos_ && buf_[stop - 1] != '\n') --stop;
    if (stop > pos_) return std::string_view(buf_ + pos_, stop - pos_);
    // A plain line that runs on past the buffer: more of it, once.
    const bool unfinished =
        plain_to_ == end_ || (plain_to_ + 1 == end_ && buf_[plain_to_] == '\r');
    if (!unfinished || !fill()) return {};
  }
  return {};
}

std::uint64_t ListReader::skip_rest() {
  ListLine part;
  while (in_long_) next(part);  // the line begun is not counted
  if (!started_) start();
  const std::uint64_t from = line_;
  bool tail = false;  // the bytes after the last LF hold more than CRs
  while (!text_done_) {
    if (pos_ == end_ && !fill()) {
      text_done_ = true;
      break;
    }
    const char* p = buf_ + pos_;
    std::size_t n = end_ - pos_;
    const void* zp = std::memchr(p, kCtrlZ, n);
    if (zp) n = static_cast<std::size_t>(static_cast<const char*>(zp) - p);
    std::size_t lfs = count_byte(p, n, '\n');
    if (lfs) {
      line_ += lfs;
      lf_seen_ = true;
      tail = false;
    }
    for (std::size_t i = n; i > 0 && p[i - 1] != '\n'; --i)
      if (p[i - 1] != '\r') tail = true;
    if (zp) {
      end_at_ctrl_z(pos_ + n);
      break;
    }
    pos_ += n;
  }
  if (tail) ++line_;
  return line_ - from;
}

void ListReader::read_after_text(bool& text, std::uint64_t& last_line) {
  text = false;
  last_line = z_line_;
  if (z_line_ == 0) return;
  std::uint64_t line = z_line_;
  bool has = true;  // the Ctrl-Z's own line holds it
  for (;;) {
    for (; pos_ < end_; ++pos_) {
      const char c = buf_[pos_];
      if (c == '\n') {
        ++line;
        has = false;
      } else {
        has = true;
        if (c != '\r') text = true;
      }
    }
    if (!fill()) break;
  }
  last_line = has ? line : line - 1;
}

}  // namespace names
