#include "pool/check.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "names/cp437.h"
#include "names/reach.h"
#include "pool/draws.h"
#include "pool/records.h"
#include "sys/error.h"

namespace pool {
namespace {

// The merge decides by this many bytes of a line.
constexpr std::size_t kHead = 256;
// The names of a split line listed one by one; beyond, the first three
// and the last.
constexpr std::size_t kShown = 4;
// The characters a quoted text shows before "...".
constexpr std::size_t kQuoted = 40;
constexpr std::uint64_t kFnvBasis = 1469598103934665603ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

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

// Text in the game's characters (or, with utf8, valid UTF-8 text as it
// was typed) as a report quotes it: in UTF-8, control characters and
// quotes escaped, cut after kQuoted characters.
std::string quote(std::string_view text, bool utf8 = false) {
  std::string out = "\"";
  std::size_t n = 0;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if ((!utf8 || (c & 0xC0) != 0x80) && n++ == kQuoted) {
      out += "...";
      break;
    }
    if (is_control(c) || c == '"' || c == '\\')
      put_escaped(c, out);
    else if (c < 0x80 || utf8)
      out += ch;
    else
      out += names::cp437_to_utf8(std::string_view(&ch, 1));
  }
  return out + "\"";
}

// A line's own bytes, in whichever encoding they read as.
std::string quote_bytes(std::string_view bytes) {
  return quote(bytes, names::is_utf8_text(bytes));
}

std::string count(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A line as the check needs it, gathered from its parts.
struct Line {
  names::ListLine facts;  // its last part's: those of the whole line
  bool blank = true;      // spaces only (or nothing)
  std::uint64_t controls = 0, control_at = 0;
  unsigned char control = 0;
  // The names of its first pieces, and of the last two begun.
  std::string names[kShown], last, before_last;
  std::uint64_t hash = kFnvBasis;
  std::string shown;  // its game characters, as far as reports quote them
  std::string head;   // the merge's view: its bytes, the first kHead

  // Empty again, keeping what the strings hold room for.
  void clear() {
    facts = names::ListLine();
    blank = true;
    controls = control_at = 0;
    control = 0;
    for (std::string& n : names) n.clear();
    last.clear();
    before_last.clear();
    hash = kFnvBasis;
    shown.clear();
    head.clear();
  }

  // The next part of the line.
  void add(const names::ListLine& part, std::size_t width) {
    const std::string_view t = part.text;
    const std::uint64_t at = part.chars - t.size();
    for (std::size_t i = 0; i < t.size(); ++i) {
      const auto c = static_cast<unsigned char>(t[i]);
      if (c != ' ') blank = false;
      if (is_control(c) && controls++ == 0) {
        control_at = at + i + 1;
        control = c;
      }
      hash = (hash ^ c) * kFnvPrime;
    }
    // The text piece by piece: the first width characters of each go to
    // its name.
    for (std::size_t i = 0; i < t.size();) {
      const std::uint64_t piece = (at + i) / kPieceChars;
      const std::uint64_t off = (at + i) % kPieceChars;
      const std::size_t len = static_cast<std::size_t>(
          std::min<std::uint64_t>(kPieceChars - off, t.size() - i));
      if (off == 0 && at + i > 0) {
        before_last.swap(last);
        last.clear();
      }
      if (off < width) {
        const std::string_view kept =
            t.substr(i, static_cast<std::size_t>(
                            std::min<std::uint64_t>(len, width - off)));
        if (piece < kShown) names[piece].append(kept);
        last.append(kept);
      }
      i += len;
    }
    if (shown.size() <= kQuoted)
      shown.append(t.substr(0, kQuoted + 1 - shown.size()));
    if (head.size() < kHead)
      head.append(part.bytes.substr(0, kHead - head.size()));
    facts = part;
  }
};

// A line's head as the merge compares it: its first kHead bytes, with
// its line feed when it is shorter.
struct Head {
  char bytes[kHead + 1];
  std::size_t size = 0;

  void set(std::string_view b, bool lf) {
    std::memcpy(bytes, b.data(), b.size());
    size = b.size();
    if (lf) bytes[size++] = '\n';
  }
  std::string_view view() const { return std::string_view(bytes, size); }
};

// How the head h compares with b followed by a line feed when lf is set,
// as the merge's byte order has it: below 0, 0 or above 0.
int compare(const Head& h, std::string_view b, bool lf) {
  const std::size_t n = b.size() + (lf ? 1 : 0);
  const std::size_t m = std::min(h.size, b.size());
  if (int r = std::memcmp(h.bytes, b.data(), m)) return r;
  if (m < b.size()) return -1;  // h ran out first
  if (h.size == b.size()) return n > m ? -1 : 0;
  // b ran out: its line feed, if any, against h's next byte.
  if (!lf) return 1;
  const auto c = static_cast<unsigned char>(h.bytes[m]);
  if (c != '\n') return c < '\n' ? -1 : 1;
  return h.size > n ? 1 : 0;
}

class Checker {
 public:
  Checker(names::List list, const CheckCount& count, const Report& report)
      : list_(list),
        width_(names::record_width(list)),
        after_cap_(count.after_cap),
        report_(report) {
    // Every name of a list of up to kAllDrawn is drawn: no reach to work out.
    if (count.names > names::kAllDrawn) reach_.emplace(count.names);
    hashes_.reserve(count.names);
  }

  CheckSummary run(names::ListReader& in) {
    names::ListLine part;
    while (in.next(part)) {
      mark_bom(in);
      if (part.lines) {
        take_run(part.bytes);
        continue;
      }
      if (part.first) cur_.clear();
      cur_.add(part, width_);
      if (part.last) take(cur_);
    }
    finish(in);
    return summary();
  }

 private:
  enum class Enc { unknown, utf8, cp437 };
  static constexpr std::uint64_t kNone = ~std::uint64_t{0};

  // A byte-order mark sets the list's encoding before its first line.
  void mark_bom(const names::ListReader& in) {
    if (enc_line_ != kNone || !in.bom()) return;
    enc_ = Enc::utf8;
    enc_line_ = 0;
  }

  CheckSummary summary() {
    CheckSummary s;
    s.lines = lines_;
    s.names = names_;
    s.repeated = in_order_ ? adjacent_ : repeats_of_hashes();
    s.flagged = flagged_;
    s.never = never_;
    s.never_lines = never_lines_;
    return s;
  }

  // The hashes that repeat an earlier one.
  std::uint64_t repeats_of_hashes() {
    std::sort(hashes_.begin(), hashes_.end());
    return static_cast<std::uint64_t>(
        hashes_.end() - std::unique(hashes_.begin(), hashes_.end()));
  }

  // A run of plain lines (printable ASCII, ended by LF or CR LF), line by
  // line: the common line, not blank, within the width and the cap, takes
  // the short way; any other goes the way of every line.
  void take_run(std::string_view run) {
    const char* p = run.data();
    const char* const end = p + run.size();
    while (p < end) {
      const char* lf = static_cast<const char*>(std::memchr(p, '\n', end - p));
      std::size_t n = static_cast<std::size_t>(lf - p);
      const bool cr = n > 0 && lf[-1] == '\r';
      const std::string_view text(p, cr ? n - 1 : n);
      p = lf + 1;
      if (text.empty() || text[0] == ' ' || text.size() > width_ ||
          (!capped_ && names_ == kMaxNames)) {
        take_plain(text, cr);
      } else if (capped_) {
        ++lines_;
        order_plain(text, next_line_++);
      } else {
        take_common(text);
      }
    }
    keep_plain_head();
  }

  // The order of a plain line (which holds no byte below a line feed)
  // after the last line, looked at where it lies in the run: only the
  // run's last line is kept as a head.
  void order_plain(std::string_view text, std::uint64_t n) {
    if (prev_line_) {
      const int c = plain_prev_.data() ? plain_prev_.compare(text)
                                       : compare(prev_, text, true);
      if (c > 0) say_unordered(n);
      if (c == 0) ++adjacent_;
    }
    plain_prev_ = text;
    prev_line_ = n;
  }

  void keep_plain_head() {
    if (!plain_prev_.data()) return;
    prev_.set(plain_prev_, true);
    plain_prev_ = {};
  }

  // A plain line within the width and the cap, not blank: one name, its
  // hash and its order.
  void take_common(std::string_view text) {
    const std::uint64_t n = next_line_++;
    ++lines_;
    std::uint64_t h = kFnvBasis;
    for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * kFnvPrime;
    hashes_.push_back(h);
    order_plain(text, n);
    if (reach_) reached(n, 1);
    ++names_;
    lf_seen_ = true;
  }

  // Any other plain line, as the reader would hand it out.
  void take_plain(std::string_view text, bool cr) {
    names::ListLine f;
    f.number = next_line_;
    f.bytes = f.text = text;
    f.lf = true;
    f.cr = cr;
    f.size = f.chars = text.size();
    cur_.clear();
    cur_.add(f, width_);
    take(cur_);
  }

  // A whole line: counted and judged, as far as the cap allows.
  void take(const Line& l) {
    ++lines_;
    next_line_ = l.facts.number + 1;
    if (capped_) {
      judge_for_merge(l);
      return;
    }
    const std::uint64_t pieces = pieces_of(l.facts.chars, l.facts.lf);
    if (names_ + pieces > kMaxNames) {
      cross_cap(l, pieces);
      return;
    }
    judge(l, pieces);
    reached(l.facts.number, pieces);
    names_ += static_cast<std::uint32_t>(pieces);
    if (l.facts.lf) lf_seen_ = true;
  }

  // The line that crosses the cap: judged whole when its first pieces
  // are drawn, and the cap said there.
  void cross_cap(const Line& l, std::uint64_t pieces) {
    capped_ = true;
    const bool within = names_ < kMaxNames;
    if (within) {
      judge(l, pieces);
      reached(l.facts.number, kMaxNames - names_);
    } else {
      judge_for_merge(l);
    }
    names_ = kMaxNames;
    std::string what = within ? "the rest of this line" : "this line";
    if (after_cap_ > 0)
      what += " and the " + count(after_cap_, "line", "lines") + " after it";
    say(l.facts.number, "the build reads " + std::to_string(kMaxNames) +
                            " names: " + what +
                            (after_cap_ > 0 ? " are never drawn"
                                            : " is never drawn"));
  }

  // Notes a line holding a piece (a name after names_) that no draw
  // gives, and counts such names.
  void reached(std::uint64_t line, std::uint64_t pieces) {
    if (!reach_) return;
    std::uint64_t missed = 0;
    for (std::uint64_t k = 1; k <= pieces; ++k)
      missed += !reach_->drawn(names_ + static_cast<std::uint32_t>(k));
    if (missed == 0) return;
    never_ += missed;
    ++never_lines_;
    // The note of a line of one name is made once: a long list has tens
    // of thousands of them.
    if (never_note_.empty())
      never_note_ = "never drawn: the game draws from " +
                    std::to_string(reach_->count()) + " of the list's " +
                    std::to_string(reach_->names()) + " names";
    if (pieces == 1) {
      report_(line, never_note_);
      return;
    }
    report_(line, "never drawn (" + std::to_string(missed) + " of its " +
                      std::to_string(pieces) + " names)" +
                      never_note_.substr(std::strlen("never drawn")));
  }

  void say(std::uint64_t line, const std::string& message) {
    if (line != last_said_) ++flagged_;
    last_said_ = line;
    report_(line, message);
  }

  std::string split_names(const Line& l, std::uint64_t pieces, bool lf) const {
    const bool begun = l.facts.chars % kPieceChars != 0;
    // The last piece drawn: the one begun last, the one before it when the
    // one begun has no line feed, or an empty one that is only a line feed.
    const std::string& last = lf ? (begun ? l.last : std::string())
                                 : (begun ? l.before_last : l.last);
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

  // Every judgement of a line within the cap, in the order they are said.
  void judge(const Line& l, std::uint64_t pieces) {
    const names::ListLine& f = l.facts;
    if (!f.lf && !lf_seen_ && f.cr) {
      say(f.number, sys::error_text(sys::kCrAlone) +
                        ": the build reads the whole list as one line");
      return;
    }
    judge_encoding(l);
    judge_letters(l);
    judge_controls(l);
    judge_cr(l);
    if (pieces > 0) {
      judge_size(l, pieces);
      if (!l.blank) hashes_.push_back(l.hash);
    }
    judge_order(l, pieces);
    judge_end(l);
  }

  // What an addition relies on, for a line past the cap.
  void judge_for_merge(const Line& l) {
    judge_encoding(l);
    judge_cr(l);
    judge_order(l, pieces_of(l.facts.chars, l.facts.lf));
    if (l.facts.open_whole) say_open_whole(l.facts.number);
  }

  // A line in the other encoding than the list's, said once.
  void judge_encoding(const Line& l) {
    const names::ListLine& f = l.facts;
    if (!f.high) return;
    const Enc e = f.utf8 ? Enc::utf8 : Enc::cp437;
    if (enc_ == Enc::unknown) {
      enc_ = e;
      enc_line_ = f.number;
      return;
    }
    if (e == enc_ || mixed_said_) return;
    mixed_said_ = true;
    const std::string from = enc_line_
                                 ? "from line " + std::to_string(enc_line_)
                                 : std::string("by its byte-order mark");
    say(f.number,
        e == Enc::cp437
            ? "not UTF-8, unlike the list (UTF-8 " + from +
                  "): the build takes its bytes above 127 as code page 437, " +
                  quote(l.shown)
            : "UTF-8, unlike the list (code page 437 " + from +
                  "): keep one encoding, or additions and editors show one "
                  "of them wrong");
  }

  void judge_letters(const Line& l) {
    const names::ListLine& f = l.facts;
    if (!f.reduced && !f.unshowable) return;
    say(f.number, "letters the game lacks: " +
                      quote(l.head.substr(0, 4 * kQuoted), true) +
                      " becomes " + quote(l.shown) +
                      (f.unshowable ? " (\"?\" where it has nothing near)"
                                    : ""));
  }

  void judge_controls(const Line& l) {
    if (!l.controls) return;
    const std::string first =
        quote(std::string(1, static_cast<char>(l.control))) +
        " at character " + std::to_string(l.control_at);
    say(l.facts.number,
        l.controls == 1 ? "control character " + first
                        : std::to_string(l.controls) +
                              " control characters, the first " + first);
  }

  void judge_cr(const Line& l) {
    if (l.facts.cr_break)
      say(l.facts.number, sys::error_text(sys::kCrAlone) +
                              ": the build drops the CR and reads " +
                              quote(l.shown));
  }

  // A blank name, or a line longer than a name.
  void judge_size(const Line& l, std::uint64_t pieces) {
    const std::uint64_t chars = l.facts.chars, n = l.facts.number;
    if (l.blank) {
      say(n, chars == 0 ? "blank line: the game gets a blank name"
                        : "blanks only: the game gets a blank name");
    } else if (chars >= kPieceChars) {
      say(n, std::to_string(chars) +
                 " characters, too long for one name: the build makes " +
                 count(pieces, "name", "names") + " of it, " +
                 split_names(l, pieces, l.facts.lf));
    } else if (chars > width_) {
      say(n, std::to_string(chars) + " characters, more than the " +
                 std::to_string(width_) +
                 (list_ == names::List::first ? " a first name holds"
                                              : " a last name holds") +
                 ": the game gets " + quote(l.names[0]));
    }
  }

  // The merge compares lines with their line feed; a head of kHead bytes
  // decides, as it does in the merge. Blank lines, reported already, are
  // left out: without them the order holds or not.
  void judge_order(const Line& l, std::uint64_t pieces) {
    if (l.blank) return;
    const bool whole = l.facts.size < kHead;
    order(l.head, whole, whole && !l.facts.utf8, l.facts.number, pieces);
  }

  // The order of a line's head b (with a line feed when lf) after the
  // last line's. Equal lines next to each other in a list in byte order
  // are its repeats, when equal heads are equal lines (comparable).
  void order(std::string_view b, bool lf, bool comparable, std::uint64_t n,
             std::uint64_t pieces) {
    if (!comparable) in_order_ = false;
    keep_plain_head();
    if (prev_line_) {
      const int c = compare(prev_, b, lf);
      if (c > 0) say_unordered(n);
      if (c == 0 && pieces > 0) ++adjacent_;
    }
    prev_.set(b, lf);
    prev_line_ = n;
  }

  void say_unordered(std::uint64_t n) {
    in_order_ = false;
    const std::string_view prev =
        plain_prev_.data() ? plain_prev_ : prev_.view();
    say(n, "out of byte order after line " + std::to_string(prev_line_) +
               ", " + quote_bytes(prev.substr(0, prev.find('\n'))) +
               ": additions merge into a sorted list");
  }

  void say_open_whole(std::uint64_t n) {
    say(n, sys::error_text(sys::kOpenWhole) +
               ", so additions refuse this list");
  }

  // A last line without a line end.
  void judge_end(const Line& l) {
    const names::ListLine& f = l.facts;
    if (f.open_whole) say_open_whole(f.number);
    if (f.lf || f.chars % kPieceChars == 0) return;
    say(f.number,
        f.chars < kPieceChars
            ? std::string("no line end: the build never draws this line")
            : "no line end: the build never draws its last " +
                  count(f.chars % kPieceChars, "character", "characters"));
  }

  // Text after a Ctrl-Z, said once the list has ended.
  void finish(names::ListReader& in) {
    if (!in.text_after_ctrl_z()) return;
    const std::uint64_t last = in.last_line_after_ctrl_z();
    const std::uint64_t z = in.ctrl_z_line();
    say(z,
        sys::error_text(sys::kAfterCtrlZ) +
            (last > z ? " (to line " + std::to_string(last) + ")"
                      : std::string()));
  }

  const names::List list_;
  const std::size_t width_;
  const std::uint64_t after_cap_;
  std::optional<Reach> reach_;  // only for a list with names never drawn
  const Report& report_;
  Line cur_;

  std::uint64_t lines_ = 0, next_line_ = 1;
  std::uint32_t names_ = 0;
  bool capped_ = false;
  std::uint64_t never_ = 0, never_lines_ = 0;
  std::vector<std::uint64_t> hashes_;  // of the lines drawn, for repeats
  std::uint64_t adjacent_ = 0;  // lines equal to the line before them
  bool in_order_ = true;        // every head so far in order, comparable
  Head prev_;                   // the last line's (not a blank line's)
  std::string_view plain_prev_;  // or, in a run, the last plain line
  std::uint64_t prev_line_ = 0;
  std::string never_note_;  // the note of a line never drawn, once made
  Enc enc_ = Enc::unknown;
  std::uint64_t enc_line_ = kNone;  // the line that set it (0: the mark)
  bool mixed_said_ = false;
  bool lf_seen_ = false;
  std::uint64_t flagged_ = 0, last_said_ = 0;
};

}  // namespace

CheckCount count_for_check(names::ListReader& in, names::List list) {
  CheckCount c;
  c.names = count_names(in, list, [](const char*) {}, 0, nullptr,
                        &c.after_cap);
  // The lines past the cap, only counted.
  names::ListLine part;
  while (in.next(part)) c.after_cap += part.lines ? part.lines : part.last;
  return c;
}

CheckSummary check_names(names::ListReader& in, names::List list,
                         const CheckCount& count, const Report& report) {
  return Checker(list, count, report).run(in);
}

}  // namespace pool
