#include "pool/check.h"

#include <algorithm>

#include "names/cp437.h"
#include "names/dostext.h"
#include "pool/records.h"

namespace pool {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::size_t kMaxLine = names::Cp437Source::kMaxLine;
constexpr std::size_t kHead = names::DosReader::kHead;
// The names of a split line listed one by one; beyond, the first three
// and the last.
constexpr std::size_t kShown = 4;
// The characters a quoted text shows before "...".
constexpr std::size_t kQuoted = 40;
constexpr std::uint64_t kFnvBasis = 1469598103934665603ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool has_high(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c & 0x80; });
}

void put_escaped(unsigned char c, std::string& out) {
  static const char kHex[] = "0123456789ABCDEF";
  if (c == '"' || c == '\\') {
    out += '\\';
    out += static_cast<char>(c);
  } else {
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  }
}

// Text in the game's characters as a report quotes it: in UTF-8, control
// characters and quotes escaped, cut after kQuoted characters.
std::string quote(std::string_view cp437) {
  std::string out = "\"";
  std::size_t n = 0;
  for (char ch : cp437) {
    if (n++ == kQuoted) {
      out += "...";
      break;
    }
    const auto c = static_cast<unsigned char>(ch);
    if (is_control(c) || c == '"' || c == '\\')
      put_escaped(c, out);
    else if (c < 0x80)
      out += ch;
    else
      out += names::cp437_to_utf8(std::string_view(&ch, 1));
  }
  return out + "\"";
}

// The same for valid UTF-8 text, as it was typed.
std::string quote_utf8(std::string_view utf8) {
  std::string out = "\"";
  std::size_t n = 0;
  for (char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c & 0xC0) != 0x80 && n++ == kQuoted) {
      out += "...";
      break;
    }
    if (is_control(c) || c == '"' || c == '\\')
      put_escaped(c, out);
    else
      out += ch;
  }
  return out + "\"";
}

// A line's own bytes, in whichever encoding they read as.
std::string quote_bytes(std::string_view bytes) {
  return names::is_utf8_text(bytes) ? quote_utf8(bytes) : quote(bytes);
}

std::string without_crs(std::string_view s, std::size_t max) {
  std::string out;
  for (char c : s) {
    if (out.size() == max) break;
    if (c != '\r') out += c;
  }
  return out;
}

std::string count(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

ListChecker::ListChecker(names::List list, Report report)
    : list_(list),
      width_(names::record_width(list)),
      report_(std::move(report)) {
  cur_.hash = kFnvBasis;
}

void ListChecker::feed(std::string_view bytes) {
  // A byte-order mark is looked for in the first three bytes, however
  // they come.
  if (bom_pending_) {
    std::size_t k = std::min(bytes.size(), kBom.size() - start_.size());
    start_.append(bytes.substr(0, k));
    bytes.remove_prefix(k);
    if (start_.size() < kBom.size()) return;
    bom_pending_ = false;
    if (start_ == kBom) {
      enc_ = Enc::utf8;
      enc_line_ = 0;
    } else {
      lines(start_);
    }
  }
  lines(bytes);
}

void ListChecker::lines(std::string_view bytes) {
  while (!bytes.empty()) {
    if (ended_) {
      after_z(bytes);
      return;
    }
    std::size_t lf = bytes.find('\n');
    std::size_t n = lf == bytes.npos ? bytes.size() : lf;
    take(bytes.substr(0, n));
    bytes.remove_prefix(n);
    if (bytes.empty() || ended_) continue;
    bytes.remove_prefix(1);
    end_line(true);
  }
}

void ListChecker::take(std::string_view part) {
  if (long_) {
    take_long(part);
    return;
  }
  const std::size_t room = kMaxLine - buf_.size();
  if (part.size() < room) {
    buf_.append(part.data(), part.size());
    return;
  }
  // A line too long to convert: the build reads its bytes as they are.
  buf_.append(part.data(), room);
  part.remove_prefix(room);
  long_ = true;
  std::string held;
  held.swap(buf_);
  take_long(held);
  if (part.empty()) return;
  if (ended_)
    after_z(part);
  else
    take_long(part);
}

void ListChecker::take_long(std::string_view part) {
  std::size_t z = part.find('\x1a');
  std::string_view read = part.substr(0, z);
  if (has_high(read)) cur_.high = true;
  game(read);
  merge_view(read);
  if (z == part.npos) return;
  close_line(false);
  long_ = false;
  ctrl_z(part.substr(z + 1));
}

void ListChecker::game(std::string_view text) {
  Line& l = cur_;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\r') {
      l.cr = true;
      cr_seen_ = true;
      continue;
    }
    if (l.cr) l.stray_cr = true;
    l.cr = false;
    const std::uint64_t at = l.chars++;
    if (c != ' ') l.blank = false;
    if (is_control(c) && l.controls++ == 0) {
      l.control_at = at + 1;
      l.control = c;
    }
    l.hash = (l.hash ^ c) * kFnvPrime;
    const std::uint64_t piece = at / kPieceChars, off = at % kPieceChars;
    if (off == 0 && at > 0) {
      l.before_last.swap(l.last);
      l.last.clear();
    }
    if (off < width_) {
      if (piece < kShown) l.names[piece] += ch;
      l.last += ch;
    }
    if (l.shown.size() <= kQuoted) l.shown += ch;
  }
}

void ListChecker::merge_view(std::string_view bytes) {
  for (char c : bytes) {
    if (c == '\r') continue;
    if (cur_.head.size() < kHead) cur_.head += c;
    ++cur_.merge_bytes;
  }
}

void ListChecker::ctrl_z(std::string_view rest) {
  ended_ = true;
  z_line_ = line_;
  line_has_bytes_ = true;
  after_z(rest);
}

void ListChecker::after_z(std::string_view bytes) {
  for (char c : bytes) {
    if (c == '\n') {
      ++line_;
      line_has_bytes_ = false;
    } else {
      line_has_bytes_ = true;
      if (c != '\r') text_after_z_ = true;
    }
  }
}

void ListChecker::end_line(bool lf) {
  if (long_) {
    close_line(lf);
    long_ = false;
  } else {
    // The build converts a UTF-8 line whole, then stops at a Ctrl-Z.
    const std::string_view raw = buf_;
    Line& l = cur_;
    l.utf8 = names::is_utf8_text(raw);
    names::GameText t;
    if (l.utf8) t = names::utf8_to_cp437(raw);
    const std::size_t z = raw.find('\x1a');
    const std::string_view read = raw.substr(0, z);
    std::string_view text = l.utf8 ? std::string_view(t.bytes) : raw;
    if (z != raw.npos) text = text.substr(0, text.find('\x1a'));
    l.high = has_high(read);
    game(text);
    merge_view(read);
    if (l.utf8 && (t.reduced || t.unshowable)) {
      // Only the letters before a Ctrl-Z are read.
      const names::GameText r =
          z == raw.npos ? std::move(t) : names::utf8_to_cp437(read);
      l.reduced = r.reduced;
      l.unshowable = r.unshowable;
      if (l.reduced || l.unshowable) l.letters = without_crs(read, 4 * kQuoted);
    }
    if (z == raw.npos) {
      close_line(lf);
    } else {
      close_line(false);
      ctrl_z(raw.substr(z + 1));
    }
    buf_.clear();
  }
  if (lf) {
    ++line_;
    line_has_bytes_ = false;
  }
}

void ListChecker::close_line(bool lf) {
  if (lf) lf_seen_ = true;
  // What is left after the last line feed is a line only when it holds
  // characters.
  if (lf || cur_.chars > 0) {
    ++read_lines_;
    const std::uint64_t pieces = cur_.chars / kPieceChars + (lf ? 1 : 0);
    if (cap_line_) {
      ++past_cap_;
    } else if (names_ + pieces > kMaxNames) {
      cap_line_ = line_;
      past_cap_ = 1;
      cap_within_ = names_ < kMaxNames;
      if (cap_within_) judge(lf, pieces);
      names_ = kMaxNames;
    } else {
      names_ += static_cast<std::uint32_t>(pieces);
      judge(lf, pieces);
    }
  }
  cur_ = Line();
  cur_.hash = kFnvBasis;
}

void ListChecker::say(std::uint64_t line, const std::string& message) {
  if (line != last_said_) ++flagged_;
  last_said_ = line;
  report_(line, message);
}

std::string ListChecker::split_names(std::uint64_t pieces, bool lf) const {
  const Line& l = cur_;
  const bool begun = l.chars % kPieceChars != 0;
  // The last piece drawn: the one begun last, the one before it when the
  // one begun has no line feed, or an empty one that is only a line feed.
  const std::string& last =
      lf ? (begun ? l.last : std::string()) : (begun ? l.before_last : l.last);
  std::vector<std::string> shown;
  if (pieces <= kShown) {
    for (std::uint64_t k = 0; k < pieces; ++k)
      shown.push_back(quote(l.names[k]));
  } else {
    for (std::size_t k = 0; k + 1 < kShown; ++k)
      shown.push_back(quote(l.names[k]));
    shown.push_back("...");
    shown.push_back(quote(last));
  }
  std::string out;
  for (std::size_t k = 0; k < shown.size(); ++k) {
    if (k > 0) out += k + 1 == shown.size() ? " and " : ", ";
    out += shown[k];
  }
  return out;
}

void ListChecker::judge(bool lf, std::uint64_t pieces) {
  const Line& l = cur_;
  const std::uint64_t n = line_;
  if (!lf && !lf_seen_ && cr_seen_) {
    say(n,
        "CR line ends without LF: the build reads the whole list as "
        "one line");
    return;
  }

  if (l.high) {
    const Enc e = l.utf8 ? Enc::utf8 : Enc::cp437;
    if (enc_ == Enc::unknown) {
      enc_ = e;
      enc_line_ = n;
    } else if (e != enc_ && !mixed_said_) {
      mixed_said_ = true;
      const std::string from = enc_line_
                                   ? "from line " + std::to_string(enc_line_)
                                   : std::string("by its byte-order mark");
      say(n, e == Enc::cp437
                 ? "not UTF-8, unlike the list (UTF-8 " + from +
                       "): the build takes its bytes above 127 as code page "
                       "437, " +
                       quote(l.shown)
                 : "UTF-8, unlike the list (code page 437 " + from +
                       "): keep one encoding, or additions and editors show "
                       "one of them wrong");
    }
  }
  if (l.reduced || l.unshowable)
    say(n, "letters the game lacks: " + quote_utf8(l.letters) + " becomes " +
               quote(l.shown) +
               (l.unshowable ? " (\"?\" where it has nothing near)" : ""));
  if (l.controls) {
    const std::string first =
        quote(std::string(1, static_cast<char>(l.control))) + " at character " +
        std::to_string(l.control_at);
    say(n, l.controls == 1 ? "control character " + first
                           : std::to_string(l.controls) +
                                 " control characters, the first " + first);
  }
  if (l.stray_cr)
    say(n,
        "a CR inside the line: the build drops it and reads " + quote(l.shown));

  if (pieces > 0) {
    if (l.blank) {
      say(n, l.chars == 0 ? "blank line: the game gets a blank name"
                          : "blanks only: the game gets a blank name");
    } else if (l.chars >= kPieceChars) {
      say(n, std::to_string(l.chars) +
                 " characters, too long for one name: the build makes " +
                 count(pieces, "name", "names") + " of it, " +
                 split_names(pieces, lf));
    } else if (l.chars > width_) {
      say(n, std::to_string(l.chars) + " characters, more than the " +
                 std::to_string(width_) +
                 (list_ == names::List::first ? " a first name holds"
                                              : " a last name holds") +
                 ": the game gets " + quote(l.names[0]));
    }
    if (!l.blank) hashes_.push_back(l.hash);
  }

  // The merge compares lines with their line feed; a head of kHead bytes
  // decides, as it does in the merge. Blank lines, reported already, are
  // left out: without them the order holds or not.
  if (!l.blank) {
    std::string head = l.head;
    if (l.merge_bytes < kHead) head += '\n';
    if (have_prev_ && std::string_view(prev_head_).compare(head) > 0)
      say(n, "out of byte order after line " + std::to_string(prev_line_) +
                 ", " +
                 quote_bytes(prev_head_.substr(0, prev_head_.find('\n'))) +
                 ": additions merge into a sorted list");
    prev_head_.swap(head);
    prev_line_ = n;
    have_prev_ = true;
  }

  if (!lf && l.chars % kPieceChars != 0)
    say(n, l.chars < kPieceChars
               ? std::string("no line end: the build never draws this line")
               : "no line end: the build never draws its last " +
                     count(l.chars % kPieceChars, "character", "characters"));
}

CheckSummary ListChecker::finish() {
  if (bom_pending_) {
    bom_pending_ = false;
    lines(start_);
  }
  if (!ended_ && (long_ || !buf_.empty())) end_line(false);
  if (cap_line_) {
    // The line that crosses the cap may have its first pieces drawn.
    std::string what = cap_within_ ? "the rest of this line" : "this line";
    if (past_cap_ > 1)
      what += " and the " + count(past_cap_ - 1, "line", "lines") + " after it";
    say(cap_line_,
        "the build reads " + std::to_string(kMaxNames) + " names: " + what +
            (past_cap_ > 1 ? " are never drawn" : " is never drawn"));
  }
  if (text_after_z_) {
    const std::uint64_t last = line_has_bytes_ ? line_ : line_ - 1;
    say(z_line_,
        "a Ctrl-Z ends the text here: the build never reads what "
        "follows it" +
            (last > z_line_ ? " (to line " + std::to_string(last) + ")"
                            : std::string()));
  }
  CheckSummary s;
  s.lines = read_lines_;
  s.names = names_;
  std::sort(hashes_.begin(), hashes_.end());
  s.repeated = static_cast<std::uint64_t>(
      hashes_.end() - std::unique(hashes_.begin(), hashes_.end()));
  s.flagged = flagged_;
  return s;
}

}  // namespace pool
