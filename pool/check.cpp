#include "pool/check.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "names/cp437.h"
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

class Checker {
 public:
  Checker(names::List list, const Reach& reach, const Report& report)
      : list_(list),
        width_(names::record_width(list)),
        reach_(reach),
        report_(report) {}

  CheckSummary run(names::ListReader& in) {
    names::ListLine part;
    Line cur;
    while (in.next(part)) {
      if (part.first) cur.clear();
      cur.add(part, width_);
      if (!part.last) continue;
      if (enc_line_ == kNone && in.bom()) {
        enc_ = Enc::utf8;
        enc_line_ = 0;
      }
      if (!take(cur)) {
        // Past the cap, lines are only counted.
        const std::uint64_t rest = in.skip_rest();
        lines_ += rest;
        past_cap_ += rest;
        break;
      }
    }
    finish(in);
    CheckSummary s;
    s.lines = lines_;
    s.names = names_;
    std::sort(hashes_.begin(), hashes_.end());
    s.repeated = static_cast<std::uint64_t>(
        hashes_.end() - std::unique(hashes_.begin(), hashes_.end()));
    s.flagged = flagged_;
    s.never = never_;
    s.never_lines = never_lines_;
    return s;
  }

 private:
  enum class Enc { unknown, utf8, cp437 };
  static constexpr std::uint64_t kNone = ~std::uint64_t{0};

  // A whole line: counted and judged; false once it crosses the cap.
  bool take(const Line& l) {
    const bool lf = l.facts.lf;
    ++lines_;
    const std::uint64_t pieces = pieces_of(l.facts.chars, lf);
    if (names_ + pieces > kMaxNames) {
      cap_line_ = l.facts.number;
      past_cap_ = 1;
      cap_within_ = names_ < kMaxNames;
      if (cap_within_) {
        judge(l, pieces);
        reached(l.facts.number, kMaxNames - names_);
      }
      names_ = kMaxNames;
      return false;
    }
    judge(l, pieces);
    reached(l.facts.number, pieces);
    names_ += static_cast<std::uint32_t>(pieces);
    if (lf) lf_seen_ = true;
    return true;
  }

  // Notes a line holding a piece (a name after names_) that no draw
  // gives, and counts such names.
  void reached(std::uint64_t line, std::uint64_t pieces) {
    std::uint64_t missed = 0;
    for (std::uint64_t k = 1; k <= pieces; ++k)
      missed += !reach_.drawn(names_ + static_cast<std::uint32_t>(k));
    if (missed == 0) return;
    never_ += missed;
    ++never_lines_;
    // The note of a line of one name is made once: a long list has tens
    // of thousands of them.
    if (never_note_.empty())
      never_note_ = "never drawn: the game draws from " +
                    std::to_string(reach_.count()) + " of the list's " +
                    std::to_string(reach_.names()) + " names";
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

  void judge(const Line& l, std::uint64_t pieces) {
    const names::ListLine& f = l.facts;
    const bool lf = f.lf;
    const std::uint64_t n = l.facts.number;
    if (!lf && !lf_seen_ && f.cr) {
      say(n,
          "CR line ends without LF: the build reads the whole list as "
          "one line");
      return;
    }

    if (f.high) {
      const Enc e = f.utf8 ? Enc::utf8 : Enc::cp437;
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
                         "): the build takes its bytes above 127 as code "
                         "page 437, " +
                         quote(l.shown)
                   : "UTF-8, unlike the list (code page 437 " + from +
                         "): keep one encoding, or additions and editors "
                         "show one of them wrong");
      }
    }
    if (f.reduced || f.unshowable)
      say(n, "letters the game lacks: " +
                 quote(l.head.substr(0, 4 * kQuoted), true) + " becomes " +
                 quote(l.shown) +
                 (f.unshowable ? " (\"?\" where it has nothing near)" : ""));
    if (l.controls) {
      const std::string first =
          quote(std::string(1, static_cast<char>(l.control))) +
          " at character " + std::to_string(l.control_at);
      say(n, l.controls == 1 ? "control character " + first
                             : std::to_string(l.controls) +
                                   " control characters, the first " + first);
    }
    if (f.cr_break)
      say(n, sys::error_text(sys::kCrAlone) + " and reads " + quote(l.shown));

    if (pieces > 0) {
      if (l.blank) {
        say(n, l.facts.chars == 0 ? "blank line: the game gets a blank name"
                                  : "blanks only: the game gets a blank name");
      } else if (l.facts.chars >= kPieceChars) {
        say(n, std::to_string(l.facts.chars) +
                   " characters, too long for one name: the build makes " +
                   count(pieces, "name", "names") + " of it, " +
                   split_names(l, pieces, lf));
      } else if (l.facts.chars > width_) {
        say(n, std::to_string(l.facts.chars) + " characters, more than the " +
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
      head_.assign(l.head);
      if (l.facts.size < kHead) head_ += '\n';
      if (have_prev_ && prev_head_.compare(head_) > 0)
        say(n, "out of byte order after line " + std::to_string(prev_line_) +
                   ", " +
                   quote_bytes(prev_head_.substr(0, prev_head_.find('\n'))) +
                   ": additions merge into a sorted list");
      prev_head_.swap(head_);
      prev_line_ = n;
      have_prev_ = true;
    }

    if (f.open_whole)
      say(n, sys::error_text(sys::kOpenWhole) +
                 ", so additions refuse this list");
    if (!lf && l.facts.chars % kPieceChars != 0)
      say(n, l.facts.chars < kPieceChars
                 ? std::string("no line end: the build never draws this line")
                 : "no line end: the build never draws its last " +
                       count(l.facts.chars % kPieceChars, "character",
                             "characters"));
  }

  // The reports that wait for the end of the list.
  void finish(names::ListReader& in) {
    if (cap_line_) {
      // The line that crosses the cap may have its first pieces drawn.
      std::string what = cap_within_ ? "the rest of this line" : "this line";
      if (past_cap_ > 1)
        what +=
            " and the " + count(past_cap_ - 1, "line", "lines") + " after it";
      say(cap_line_,
          "the build reads " + std::to_string(kMaxNames) + " names: " + what +
              (past_cap_ > 1 ? " are never drawn" : " is never drawn"));
    }
    bool text_after = false;
    std::uint64_t last = 0;
    in.read_after_text(text_after, last);
    if (text_after) {
      const std::uint64_t z = in.ctrl_z_line();
      say(z, sys::error_text(sys::kAfterCtrlZ) +
                 (last > z ? " (to line " + std::to_string(last) + ")"
                        : std::string()));
    }
  }

  const names::List list_;
  const std::size_t width_;
  const Reach& reach_;
  const Report& report_;
  std::uint64_t never_ = 0, never_lines_ = 0;

  std::uint64_t lines_ = 0;
  std::uint32_t names_ = 0;
  std::vector<std::uint64_t> hashes_;  // of the lines drawn, for repeats
  std::string prev_head_;   // the last line's head (not a blank line's)
  std::string head_;        // this line's, with its line feed when short
  std::string never_note_;  // the note of a line never drawn, once made
  bool have_prev_ = false;
  std::uint64_t prev_line_ = 0;
  Enc enc_ = Enc::unknown;
  std::uint64_t enc_line_ = kNone;  // the line that set it (0: the mark)
  bool mixed_said_ = false;
  bool lf_seen_ = false;
  std::uint64_t cap_line_ = 0, past_cap_ = 0;  // lines from cap_line_ on
  bool cap_within_ = false;  // cap_line_ has pieces within the cap
  std::uint64_t flagged_ = 0, last_said_ = 0;
};

}  // namespace

CheckSummary check_names(names::ListReader& in, names::List list,
                         const Reach& reach, const Report& report) {
  return Checker(list, reach, report).run(in);
}

}  // namespace pool
