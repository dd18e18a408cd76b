// Merging ordered entries into the lines of a names list: every old line
// once and in its old order, each entry placed before the first old line
// larger than it, an entry equal to the old line it meets dropped.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "names/crlf_writer.h"
#include "names/list_reader.h"

namespace names {

// Unsigned byte order over the whole text: <0, 0 or >0.
inline int compare_bytes(std::string_view a, std::string_view b) {
  return a.compare(b);
}

// compare_bytes(e, body + "\n") without forming the line: how an entry
// compares with an old line given without its line end.
// Inline, as a loop: the merge calls it for many lines of the old list,
// and names differ early.
inline int compare_line(std::string_view e, std::string_view body) {
  const std::size_t lsize = body.size() + 1;
  const std::size_t n = e.size() < lsize ? e.size() : lsize;
  for (std::size_t k = 0; k < n; ++k) {
    unsigned char x = static_cast<unsigned char>(e[k]);
    unsigned char y =
        k < body.size() ? static_cast<unsigned char>(body[k]) : '\n';
    if (x != y) return x < y ? -1 : 1;
  }
  return e.size() < lsize ? -1 : e.size() > lsize ? 1 : 0;
}

// How a merge ended: whole, or stopped before its end by a failed read
// of the old list (read_error, its reader's error()), by a failed write
// (neither read_error nor fault), or by a fault of the old list's text
// that a rewrite would change (fault, ListReader::text_fault) at line.
struct MergeResult {
  bool whole = true;
  int read_error = 0;
  int fault = 0;
  std::uint64_t line = 0;
  std::uint64_t old_lines = 0;  // the old lines written
};

// The entries of a table, in its order.
class TableEntries {
 public:
  explicit TableEntries(const std::vector<std::string>& t) : t_(t) {}
  bool next(std::string_view& e) {
    if (i_ == t_.size()) return false;
    e = t_[i_++];
    return true;
  }
  int error() const { return 0; }

 private:
  const std::vector<std::string>& t_;
  std::size_t i_ = 0;
};

namespace merging {

// A plain line's body: without its CR LF or LF; next gets the start of the
// line after it.
inline std::string_view body_at(std::string_view run, std::size_t at,
                                std::size_t& next) {
  const char* p = run.data() + at;
  const char* lf =
      static_cast<const char*>(std::memchr(p, '\n', run.size() - at));
  next = static_cast<std::size_t>(lf - run.data()) + 1;
  std::size_t n = static_cast<std::size_t>(lf - p);
  if (n > 0 && p[n - 1] == '\r') --n;
  return std::string_view(p, n);
}

// The key by which a plain line's first byte compares with an entry's: an
// empty line ("\r\n" or "\n") is its line feed.
inline unsigned char key(unsigned char c) { return c == '\r' ? '\n' : c; }

// Whether a line may start among the kKeyBlock bytes at p (p[-1] is read
// too) with a key of at least e0: a line's first byte of at least e0 is
// taken for one, which an empty line's CR may be where its key is not. A
// loop of fixed length without branches, which the compiler turns into
// vector code.
constexpr std::size_t kKeyBlock = 128;
inline bool key_at_least_in(const unsigned char* p, unsigned char e0) {
  const unsigned char* const before = p - 1;
  unsigned char hit = 0;
  for (std::size_t i = 0; i < kKeyBlock; ++i)
    hit |= (before[i] == '\n') & (p[i] >= e0);
  return hit != 0;
}

// The start of the first line of the run from at whose first byte is at
// least e0, or the run's end. The lines between are smaller than any entry
// that starts with e0: a block of them at a time is passed over.
inline std::size_t first_key_at_least(std::string_view run, std::size_t at,
                                      unsigned char e0) {
  const auto* p = reinterpret_cast<const unsigned char*>(run.data());
  const std::size_t n = run.size();
  if (at < n && key(p[at]) >= e0) return at;
  std::size_t i = at + 1;
  while (i + kKeyBlock <= n && !key_at_least_in(p + i, e0)) i += kKeyBlock;
  for (; i < n; ++i)
    if (p[i - 1] == '\n' && key(p[i]) >= e0) return i;
  return n;
}

// Writes whole plain lines: in one piece when each ends in CR LF (their
// written form), else line by line. Returns false when writing failed.
template <class Sink>
bool put_plain(std::string_view lines, bool crlf, Sink& out) {
  if (lines.empty()) return true;
  if (crlf) return out.write_raw(lines);
  return each_plain_line(lines, [&](std::string_view text, bool cr) {
    const std::string_view l(text.data(), text.size() + (cr ? 2 : 1));
    return cr ? out.write_raw(l) : out.write_line(l);
  });
}

// One merge (see merge_entries): the entry at hand, and the old list's
// runs of plain lines and its other lines as the reader hands them out.
template <class Entries, class Sink, class OnDuplicate>
class Merge {
 public:
  Merge(Entries& entries, Sink& out, OnDuplicate& on_duplicate)
      : entries_(entries), out_(out), on_duplicate_(on_duplicate) {
    more_ = entries_.next(e_);
  }

  MergeResult run(ListReader* old) {
    if (old) {
      ListLine part;
      bool got = old->next(part);
      if (old->bom() && !out_.write(kUtf8Bom)) return stopped();
      for (; got; got = old->next(part))
        if (!(part.lines ? plain(part) : other(*old, part))) return stopped();
      if ((r_.read_error = old->error())) return stopped();
      if (!text_fault(*old)) return stopped();
    }
    while (more_)
      if (!place(-1)) return stopped();
    return r_;
  }

 private:
  MergeResult stopped() {
    r_.whole = false;
    return r_;
  }

  // False, with the fault, when reading changes the old list's text.
  bool text_fault(const ListReader& old) {
    std::uint64_t line = 0;
    if (const int fault = old.text_fault(line)) {
      r_.fault = fault;
      r_.line = line;
      return false;
    }
    return true;
  }

  // The entry meets an old line it is not larger than: it is written
  // before it, or dropped as equal to it. False when writing failed.
  bool place(int c) {
    if (c == 0)
      on_duplicate_();
    else if (!out_.write_line(e_))
      return false;
    more_ = entries_.next(e_);
    return true;
  }

  // A run of plain lines: passed over many at a time up to the entry's
  // place.
  bool plain(const ListLine& run) {
    const std::string_view lines = run.bytes;
    std::size_t written = 0, at = 0;
    while (more_ && at < lines.size()) {
      at = first_key_at_least(lines, at, static_cast<unsigned char>(e_[0]));
      if (at == lines.size()) break;
      std::size_t next;
      const int c = compare_line(e_, body_at(lines, at, next));
      if (c > 0) {
        at = next;
        continue;
      }
      if (!put_plain(lines.substr(written, at - written), run.crlf, out_) ||
          !place(c))
        return false;
      written = at;
    }
    if (!put_plain(lines.substr(written), run.crlf, out_)) return false;
    r_.old_lines += run.lines;
    return true;
  }

  // Any other line: held until it decides the entries it meets.
  bool other(ListReader& old, ListLine& part) {
    held_.assign(part.bytes.data(), part.bytes.size());
    bool whole = part.last;
    while (more_) {
      while (!whole && held_.size() <= e_.size() && old.next(part)) {
        held_.append(part.bytes.data(), part.bytes.size());
        whole = part.last;
      }
      // Of a line that goes on past what is held, the start decides: it
      // never equals an entry, which ends in a line feed, once it is longer.
      const std::string_view head = held_;
      const int c = whole || old.error()
                        ? compare_line(e_, head)
                        : compare_bytes(e_, head.substr(0, e_.size()));
      if (c > 0) break;
      if (!place(c)) return false;
    }
    if (!out_.write(held_)) return false;
    while (!whole && old.next(part)) {
      if (!out_.write(part.bytes)) return false;
      whole = part.last;
    }
    if ((r_.read_error = old.error())) return false;
    if ((part.cr_break || part.open_whole) && !text_fault(old)) return false;
    if (!out_.write("\n")) return false;
    ++r_.old_lines;
    return true;
  }

  Entries& entries_;
  Sink& out_;
  OnDuplicate& on_duplicate_;
  std::string_view e_;
  bool more_ = false;
  std::string held_;  // the start of an old line that is not plain
  MergeResult r_;
};

}  // namespace merging

// Merges the entries into the lines of old (none when there is no old
// list), writing to out. The entries come from entries.next(e), in table
// order, each a line that ends in its line feed; on_duplicate() is called
// for each entry dropped as equal to the old line it met. A UTF-8
// byte-order mark that starts the old list stays at the start. Old lines
// are written as they read: CRs out, a line end where the text ended
// without one.
//
// The merged text goes to out (a CrlfWriter, which writes it as DOS
// text, or the tests' stand-in) in order, every line ending in a line
// feed:
//   out.write_line(l)  one line, an entry or an old line, its only line
//                      feed last;
//   out.write(t)       any text without CRs: part of an old line;
//   out.write_raw(t)   whole old lines in their written form (CR LF).
// All return false once writing has failed, which stops the merge.
template <class Entries, class Sink, class OnDuplicate>
MergeResult merge_entries(ListReader* old, Entries& entries, Sink& out,
                          OnDuplicate on_duplicate) {
  return merging::Merge<Entries, Sink, OnDuplicate>(entries, out, on_duplicate)
      .run(old);
}

}  // namespace names
