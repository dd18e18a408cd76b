#include "pool/check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "names/cp437.h"
#include "names/merge.h"
#include "names/reach.h"
#include "sys/error.h"

namespace pool {
namespace {

// The merge decides by this many bytes of a line.
constexpr std::size_t kHead = 256;
// The names of a split line listed one by one; beyond, the first three
// and the last.
constexpr std::size_t kShown = 4;
// The characters of a line kept for its reports: its first kShown pieces,
// and its last two pieces begun.
constexpr std::size_t kFront = kShown * names::kPieceChars;
constexpr std::size_t kBack = 2 * names::kPieceChars;
// The characters a quoted text shows before "...".
constexpr std::size_t kQuoted = 40;
constexpr std::uint64_t kFnvBasis = 1469598103934665603ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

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
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (is_control(c)) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += c < 0x80 || utf8 ? std::string(1, ch)
                              : names::cp437_to_utf8(std::string_view(&ch, 1));
    }
  }
  return out + "\"";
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
  std::uint64_t hash = kFnvBasis;
  std::string front;  // its first kShown pieces, in the game's characters
  std::string back;   // its last characters: the last two pieces begun
  std::string head;   // the merge's view: its bytes, the first kHead

  // Empty again, keeping what the strings hold room for (facts, and the
  // first control character, are set as the line comes).
  void clear() {
    blank = true;
    controls = 0;
    hash = kFnvBasis;
    front.clear();
    back.clear();
    head.clear();
  }

  // The next part of the line.
  void add(const names::ListLine& part) {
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
    if (front.size() < kFront) front.append(t.substr(0, kFront - front.size()));
    back.append(t);
    if (back.size() > kBack) back.erase(0, back.size() - kBack);
    if (head.size() < kHead)
      head.append(part.bytes.substr(0, kHead - head.size()));
    facts = part;
  }

  // The name of its piece k (the first kShown, or one of the last two
  // begun) as width characters hold it.
  std::string name(std::uint64_t k, std::size_t width) const {
    const std::uint64_t from = k * names::kPieceChars;
    if (k < kShown) return front.substr(from, width);
    return back.substr(from - (facts.chars - back.size()), width);
  }
};

class Checker {
 public:
  Checker(names::List list, const CheckCount& count, const Report& report)
      : list_(list),
        width_(names::record_width(list)),
        counted_(count),
        report_(report) {
    // Every name of a list of up to kAllDrawn is drawn: no reach to work out.
    if (count.names > names::kAllDrawn) reach_.emplace(count.names);
    hashes_.reserve(count.names);
  }

  CheckSummary run(names::ListReader& in) {
    names::ListLine part;
    while (in.next(part)) {
      bom_ = in.bom();
      if (part.lines) {
        take_run(part.bytes);
        continue;
      }
      if (part.first) cur_.clear();
      cur_.add(part);
      if (part.last) take(cur_);
    }
    finish(in);
    s_.names = static_cast<std::uint32_t>(count_.names);
    if (!in_order_) {
      // The repeats are then the hashes that repeat an earlier one.
      std::sort(hashes_.begin(), hashes_.end());
      s_.repeated = static_cast<std::uint64_t>(
          hashes_.end() - std::unique(hashes_.begin(), hashes_.end()));
    }
    return s_;
  }

 private:
  // A run of plain lines (printable ASCII, ended by LF or CR LF), line by
  // line: the common line, not blank, within the width and the cap, takes
  // the short way; any other goes the way of every line.
  void take_run(std::string_view run) {
    names::each_plain_line(run, [&](std::string_view text, bool cr) {
      if (text.empty() || text[0] == ' ' || text.size() > width_ ||
          (!count_.capped && count_.names == names::kMaxNames)) {
        take_plain(text, cr);
      } else if (count_.capped) {
        ++s_.lines;
        order_plain(text, next_line_++);
      } else {
        take_common(text);
      }
      return true;
    });
    keep_plain_head();
  }

  // The order of a plain line (which holds no byte below a line feed)
  // after the last line, looked at where it lies in the run: only the
  // run's last line is kept as a head.
  void order_plain(std::string_view text, std::uint64_t n) {
    if (prev_line_) {
      const int c = plain_prev_.data() ? plain_prev_.compare(text)
                                       : names::compare_line(prev_, text);
      if (c > 0) say_unordered(n);
      if (c == 0) ++s_.repeated;
    }
    plain_prev_ = text;
    prev_line_ = n;
  }

  void keep_plain_head() {
    if (!plain_prev_.data()) return;
    prev_.assign(plain_prev_.data(), plain_prev_.size());
    prev_ += '\n';
    plain_prev_ = {};
  }

  // A plain line within the width and the cap, not blank: one name, its
  // hash and its order.
  void take_common(std::string_view text) {
    const std::uint64_t n = next_line_++;
    ++s_.lines;
    std::uint64_t h = kFnvBasis;
    for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * kFnvPrime;
    hashes_.push_back(h);
    order_plain(text, n);
    if (reach_) reached(n, count_.names, 1);
    // Within the cap: take_run sends the line that reaches it the long way.
    ++count_.names;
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
    cur_.add(f);
    take(cur_);
  }

  // A whole line: counted and judged, as far as the cap allows; the line
  // that crosses the cap is judged whole when its first pieces are drawn.
  void take(const Line& l) {
    const names::ListLine& f = l.facts;
    ++s_.lines;
    next_line_ = f.number + 1;
    const std::uint64_t pieces = names::pieces_of(f.chars, f.lf);
    const bool past_cap = count_.capped;
    const std::uint64_t before = count_.names;
    const std::uint64_t taken = past_cap ? 0 : count_.add(pieces);
    judge(l, pieces, !count_.capped || taken > 0);
    if (past_cap) return;
    reached(f.number, before, taken);
    if (count_.capped) say_cap(f.number, taken > 0);
  }

  void say_cap(std::uint64_t line, bool within) {
    const std::uint64_t after = counted_.after_cap;
    std::string what = within ? "the rest of this line" : "this line";
    if (after > 0)
      what += " and the " + count(after, "line", "lines") + " after it";
    say(line, "the build reads " + std::to_string(names::kMaxNames) +
                  " names: " + what +
                  (after > 0 ? " are never drawn" : " is never drawn"));
  }

  // Notes a line holding a piece (a name after before) that no draw
  // gives, and counts such names.
  void reached(std::uint64_t line, std::uint64_t before, std::uint64_t pieces) {
    if (!reach_) return;
    std::uint64_t missed = 0;
    for (std::uint64_t k = 1; k <= pieces; ++k)
      missed += !reach_->drawn(static_cast<std::uint32_t>(before + k));
    if (missed == 0) return;
    s_.never += missed;
    ++s_.never_lines;
    // The note of a line of one name is made once: a long list has tens
    // of thousands of them.
    if (never_note_.empty())
      never_note_ = "never drawn: the game draws from " +
                    std::to_string(reach_->count()) + " of the list's " +
                    std::to_string(counted_.names) + " names";
    if (pieces == 1) {
      report_(line, never_note_);
      return;
    }
    report_(line, "never drawn (" + std::to_string(missed) + " of its " +
                      std::to_string(pieces) + " names)" +
                      never_note_.substr(std::strlen("never drawn")));
  }

  void say(std::uint64_t line, const std::string& message) {
    if (line != last_said_) ++s_.flagged;
    last_said_ = line;
    report_(line, message);
  }

  // The names of a split line: every one, or the first three and the
  // last drawn.
  std::string split_names(const Line& l, std::uint64_t pieces) const {
    std::string out = quote(l.name(0, width_));
    const std::uint64_t shown = std::min<std::uint64_t>(pieces, kShown);
    for (std::uint64_t k = 1; k + 1 < shown; ++k)
      out += ", " + quote(l.name(k, width_));
    if (pieces > kShown) out += ", ...";
    if (pieces > 1) out += " and " + quote(l.name(pieces - 1, width_));
    return out;
  }

  // Every judgement of a line, in the order they are said; the game's
  // concerns (game) only for a line that holds a name the build reads.
  void judge(const Line& l, std::uint64_t pieces, bool game) {
    const names::ListLine& f = l.facts;
    // A first line without a line end is the whole list.
    if (!f.lf && f.number == 1 && f.cr) {
      say(f.number, sys::error_text(sys::kCrAlone) +
                        ": the build reads the whole list as one line");
      return;
    }
    judge_encoding(l);
    if (game) judge_letters(l);
    judge_cr(l);
    if (game && pieces > 0) {
      judge_size(l, pieces);
      if (!l.blank) hashes_.push_back(l.hash);
    }
    judge_order(l, pieces);
    if (f.open_whole)
      say(f.number,
          sys::error_text(sys::kOpenWhole) + ", so additions refuse this list");
    if (game) judge_end(l);
  }

  // Letters the game lacks, and control characters.
  void judge_letters(const Line& l) {
    const names::ListLine& f = l.facts;
    if (f.reduced || f.unshowable)
      say(f.number,
          "letters the game lacks: " +
              quote(l.head.substr(0, 4 * kQuoted), true) + " becomes " +
              quote(l.front) +
              (f.unshowable ? " (\"?\" where it has nothing near)" : ""));
    if (l.controls) {
      const std::string first =
          quote(std::string(1, static_cast<char>(l.control))) +
          " at character " + std::to_string(l.control_at);
      say(f.number, l.controls == 1
                        ? "control character " + first
                        : std::to_string(l.controls) +
                              " control characters, the first " + first);
    }
  }

  // A line in the other encoding than the list's, said once.
  void judge_encoding(const Line& l) {
    if (encoding_.take(l.facts, bom_) || mixed_said_) return;
    mixed_said_ = true;
    const std::string from = encoding_.line
                                 ? "from line " + std::to_string(encoding_.line)
                                 : std::string("by its byte-order mark");
    say(l.facts.number,
        encoding_.encoding == names::Encoding::utf8
            ? "not UTF-8, unlike the list (UTF-8 " + from +
                  "): the build takes its bytes above 127 as code page 437, " +
                  quote(l.front)
            : "UTF-8, unlike the list (code page 437 " + from +
                  "): keep one encoding, or additions and editors show one "
                  "of them wrong");
  }

  void judge_cr(const Line& l) {
    if (l.facts.cr_break)
      say(l.facts.number, sys::error_text(sys::kCrAlone) +
                              ": the build drops the CR and reads " +
                              quote(l.front));
  }

  // A blank name, or a line longer than a name.
  void judge_size(const Line& l, std::uint64_t pieces) {
    const std::uint64_t chars = l.facts.chars, n = l.facts.number;
    if (l.blank) {
      say(n, chars == 0 ? "blank line: the game gets a blank name"
                        : "blanks only: the game gets a blank name");
    } else if (chars >= names::kPieceChars) {
      say(n, std::to_string(chars) +
                 " characters, too long for one name: the build makes " +
                 count(pieces, "name", "names") + " of it, " +
                 split_names(l, pieces));
    } else if (chars > width_) {
      say(n, std::to_string(chars) + " characters, more than the " +
                 std::to_string(width_) +
                 (list_ == names::List::first ? " a first name holds"
                                              : " a last name holds") +
                 ": the game gets " + quote(l.name(0, width_)));
    }
  }

  // The merge compares lines with their line feed; a head of kHead bytes
  // decides, as it does in the merge. Blank lines, reported already, are
  // left out: without them the order holds or not. Equal lines next to
  // each other in a list in byte order are its repeats, when equal heads
  // are equal lines.
  void judge_order(const Line& l, std::uint64_t pieces) {
    if (l.blank) return;
    const bool whole = l.facts.size < kHead;
    if (!whole || l.facts.utf8) in_order_ = false;
    keep_plain_head();
    if (prev_line_) {
      const int c = whole ? names::compare_line(prev_, l.head)
                          : names::compare_bytes(prev_, l.head);
      if (c > 0) say_unordered(l.facts.number);
      if (c == 0 && pieces > 0) ++s_.repeated;
    }
    prev_ = l.head;
    if (whole) prev_ += '\n';
    prev_line_ = l.facts.number;
  }

  void say_unordered(std::uint64_t n) {
    in_order_ = false;
    std::string_view prev = plain_prev_.data() ? plain_prev_ : prev_;
    prev = prev.substr(0, prev.find('\n'));
    // The line's own bytes, in whichever encoding they read as.
    say(n, "out of byte order after line " + std::to_string(prev_line_) + ", " +
               quote(prev, names::is_utf8_text(prev)) +
               ": additions merge into a sorted list");
  }

  // A last line without a line end.
  void judge_end(const Line& l) {
    const names::ListLine& f = l.facts;
    const std::uint64_t rest = f.chars % names::kPieceChars;
    if (f.lf || rest == 0) return;
    say(f.number, f.chars < names::kPieceChars
                      ? std::string("no line end: the build never draws "
                                    "this line")
                      : "no line end: the build never draws its last " +
                            count(rest, "character", "characters"));
  }

  // Text after a Ctrl-Z, said once the list has ended.
  void finish(names::ListReader& in) {
    if (!in.text_after_ctrl_z()) return;
    const std::uint64_t last = in.last_line_after_ctrl_z();
    const std::uint64_t z = in.ctrl_z_line();
    say(z, sys::error_text(sys::kAfterCtrlZ) +
               (last > z ? " (to line " + std::to_string(last) + ")"
                         : std::string()));
  }

  const names::List list_;
  const std::size_t width_;
  const CheckCount counted_;
  std::optional<names::Reach> reach_;  // only for a list with names never drawn
  const Report& report_;
  Line cur_;

  CheckSummary s_;  // its repeats, while the list is in order, the lines
                    // equal to the line before
  std::uint64_t next_line_ = 1;
  names::NameCount count_;
  std::vector<std::uint64_t> hashes_;  // of the lines drawn, for repeats
  bool in_order_ = true;               // every head so far in order, comparable
  std::string prev_;  // the last line's head (not a blank line's), with
                      // its line feed when it is the whole line
  std::string_view plain_prev_;  // or, in a run, the last plain line
  std::uint64_t prev_line_ = 0;
  std::string never_note_;  // the note of a line never drawn, once made
  bool bom_ = false;
  names::EncodingSeen encoding_;
  bool mixed_said_ = false;
  std::uint64_t last_said_ = 0;
};

}  // namespace

CheckCount count_for_check(names::ListReader& in) {
  CheckCount c;
  names::NameCount count;
  names::ListLine part;
  while (in.next(part)) {
    if (count.capped) {
      c.after_cap += part.lines ? part.lines : part.last;
    } else if (!part.lines) {
      if (part.last) count.add(names::pieces_of(part.chars, part.lf));
    } else {
      std::uint64_t taken = 0;
      names::each_plain_line(part.bytes, [&](std::string_view t, bool) {
        ++taken;
        count.add(names::pieces_of(t.size(), true));
        return !count.capped;
      });
      c.after_cap += part.lines - taken;
    }
  }
  c.names = static_cast<std::uint16_t>(count.names);
  return c;
}

CheckSummary check_names(names::ListReader& in, names::List list,
                         const CheckCount& count, const Report& report) {
  return Checker(list, count, report).run(in);
}

}  // namespace pool
