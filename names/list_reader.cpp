#include "names/list_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sys/error.h"

namespace names {

namespace {

constexpr char kCtrlZ = 0x1A;

// Whether the kBlock bytes at p all belong to plain lines: printable
// ASCII, an LF, or a CR right before an LF (so p[kBlock] is read too);
// when they do, adds their LFs to lfs and their CRs to crs. A loop of
// fixed length without branches, which the compiler turns into vector
// code; its counts fit in a byte. One more than a byte, taken as signed,
// is above 0x20 for just 0x20 to 0x7E: 0x7F and above wrap round to the
// negative.
template <std::size_t kBlock>
bool plain_block(const unsigned char* p, std::uint64_t& lfs,
                 std::uint64_t& crs) {
  static_assert(kBlock < 256, "the counts fit in a byte");
  unsigned char all = 1, lf = 0, cr = 0;
  for (std::size_t i = 0; i < kBlock; ++i) {
    const unsigned char c = p[i];
    const bool is_lf = c == '\n', is_cr = c == '\r';
    const bool printable = static_cast<signed char>(c + 1) > 0x20;
    all &= printable | is_lf | (is_cr & (p[i + 1] == '\n'));
    lf += is_lf;
    cr += is_cr;
  }
  if (!all) return false;
  lfs += lf;
  crs += cr;
  return true;
}

// The first byte of [p, end) that does not belong to a plain line (see
// plain_block). Adds to lfs and crs the LFs and CRs it passes over. Long
// blocks while the text is plain (most of a list), then short ones up to
// the byte. A CR as the last byte is not known to be plain, and so stops
// it.
const char* first_unplain(const char* p, const char* end, std::uint64_t& lfs,
                          std::uint64_t& crs) {
  constexpr std::ptrdiff_t kLong = 128, kShort = 32;
  const auto* q = reinterpret_cast<const unsigned char*>(p);
  const auto* const stop = reinterpret_cast<const unsigned char*>(end);
  while (stop - q > kLong && plain_block<kLong>(q, lfs, crs)) q += kLong;
  while (stop - q > kShort && plain_block<kShort>(q, lfs, crs)) q += kShort;
  for (; q < stop; ++q) {
    const unsigned char c = *q;
    if (c >= 0x20 && c < 0x7F) continue;
    if (c == '\n') {
      ++lfs;
      continue;
    }
    if (c == '\r' && stop - q > 1 && q[1] == '\n') {
      ++crs;
      continue;
    }
    break;
  }
  return reinterpret_cast<const char*>(q);
}

// text without its CRs, made in out.
std::string_view without_crs(std::string_view text, std::string& out) {
  out.assign(text.data(), text.size());
  out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
  return out;
}

}  // namespace

bool ListReader::fill() {
  if (source_done_) return false;
  if (pos_ > 0) {
    std::memmove(buf_, buf_ + pos_, end_ - pos_);
    end_ -= pos_;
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
  bom_ = std::string_view(buf_, end_).substr(0, kUtf8Bom.size()) == kUtf8Bom;
  if (bom_) pos_ = kUtf8Bom.size();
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

void ListReader::hand_out(std::size_t n, bool lf, ListLine& line) {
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
  line.bytes = cr ? without_crs(std::string_view(p, keep), bytes_)
                  : std::string_view(p, keep);
  line.text = line.bytes;
  line.high = line.high || beyond_ascii(std::string_view(p, read));
  if (!in_long_) convert(std::string_view(p, n), read, line);
  line.size += line.bytes.size();
  line.chars += line.text.size();
  line.lf = lf && !zp;
  line.ctrl_z = zp != nullptr;
  line.last = !in_long_ || lf || zp || (pos_ + n == end_ && source_done_);
  if (zp) {
    text_done_ = true;
    z_line_ = line_;
    pos_ += read + 1;
  } else {
    pos_ += n + (lf ? 1 : 0);
    if (line.last && !lf) text_done_ = true;
  }
  if (line.last) {
    in_long_ = false;
    ++line_;
    line.open_whole =
        !line.lf && line.chars > 0 && line.chars % kPieceChars == 0;
    // A first line with a CR and no LF: the text holds no LF at all.
    const bool cr_alone =
        line.cr_break || (line.number == 1 && line.cr && !line.lf);
    if (cr_alone && !cr_alone_line_) cr_alone_line_ = line.number;
    if (line.open_whole) open_whole_line_ = line.number;
  }
}

int ListReader::text_fault(std::uint64_t& line) const {
  if ((line = cr_alone_line())) return sys::kCrAlone;
  if ((line = open_whole_line_)) return sys::kOpenWhole;
  line = ctrl_z_line();
  return after_text_ ? sys::kAfterCtrlZ : 0;
}

void ListReader::convert(std::string_view whole, std::size_t read,
                         ListLine& line) {
  // A line is judged whole, up to its LF, as to UTF-8.
  if (!(line.high || beyond_ascii(whole.substr(read))) || !is_utf8_text(whole))
    return;
  line.utf8 = true;
  GameText t = utf8_to_cp437(whole.substr(0, read));
  line.text = without_crs(t.bytes, text_);
  line.reduced = static_cast<std::uint32_t>(t.reduced);
  line.unshowable = static_cast<std::uint32_t>(t.unshowable);
}

bool ListReader::next(ListLine& line) {
  if (!started_) start();
  if (in_long_) {
    line = long_;  // the next part of a long line
  } else if (text_done_) {
    if (z_line_ && !after_read_) read_after_ctrl_z();
    return false;
  } else if (runs_ && hand_out_run(line)) {
    return true;
  } else {
    line = ListLine();
    line.number = line_;
    long_cr_ = false;
  }
  const std::size_t lf = find_line_end();
  const bool part =
      in_long_ || (lf == std::string::npos && end_ - pos_ >= kMaxLine);
  in_long_ = part;
  hand_out((lf == std::string::npos ? end_ : lf) - pos_,
           lf != std::string::npos, line);
  if (in_long_) {
    long_ = line;
    long_.first = false;
  }
  // Text that ends without a line end is a line only when it holds a byte
  // other than CR: nothing at the very end, or before a Ctrl-Z, is none.
  if (part || line.lf || line.size > 0) return true;
  --line_;
  return next(line);
}

bool ListReader::hand_out_run(ListLine& line) {
  // A plain line that runs on past the buffer gets more of it, once.
  for (int round = 0; round < 2; ++round) {
    if (pos_ == end_ && !fill()) return false;
    std::uint64_t lfs = 0, crs = 0;
    const char* const from = buf_ + pos_;
    const char* const unplain = first_unplain(from, buf_ + end_, lfs, crs);
    // The run ends with the last LF before it: the bytes after that hold
    // neither LF nor CR.
    const char* stop = unplain;
    while (stop > from && stop[-1] != '\n') --stop;
    if (stop > from) {
      line = ListLine();
      line.number = line_;
      line.lines = lfs;
      line.crlf = crs == lfs;
      line.lf = true;
      line.bytes = line.text =
          std::string_view(from, static_cast<std::size_t>(stop - from));
      pos_ += line.bytes.size();
      line_ += lfs;
      return true;
    }
    const std::size_t at = static_cast<std::size_t>(unplain - buf_);
    const bool unfinished = at == end_ || (at + 1 == end_ && buf_[at] == '\r');
    if (!unfinished || !fill()) return false;
  }
  return false;
}

void ListReader::read_after_ctrl_z() {
  after_read_ = true;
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
        if (c != '\r') after_text_ = true;
      }
    }
    if (!fill()) break;
  }
  after_last_ = has ? line : line - 1;
}

}  // namespace names
