// Merging ordered entries into the lines of a names list: every old line
// once and in its old order, each entry placed before the first old line
// larger than it, an entry equal to the old line it meets dropped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "names/crlf_writer.h"
#include "names/list_reader.h"

namespace names {

// Unsigned byte order over the whole text: <0, 0 or >0. Inline: the
// merge calls it once for many lines of the old list, and names differ
// early.
inline int compare_bytes(std::string_view a, std::string_view b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t k = 0; k < n; ++k) {
    unsigned char x = static_cast<unsigned char>(a[k]);
    unsigned char y = static_cast<unsigned char>(b[k]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// compare_bytes(e, body + "\n") without forming the line: how an entry
// compares with an old line given without its line end.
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

// Why a merge stopped before its end. Reading the old list by the DOS
// rules must not change its text: a line ended by CR alone would be
// joined to the next, and text after a Ctrl-Z dropped; nor may the line
// end it gives a last line without one change what the build makes of it
// (open_whole: see ListLine).
enum class MergeStop { none, write, read, cr_break, after_ctrl_z, open_whole };

struct MergeResult {
  MergeStop stop = MergeStop::none;
  std::uint64_t line = 0;       // the old list's line that stopped it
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

// Where a merge writes a list: as DOS text, every line feed as CR LF.
struct CrlfSink {
  CrlfWriter& w;
  bool line(std::string_view l) { return w.write_line(l); }
  bool text(std::string_view t) { return w.write(t); }
  bool crlf(std::string_view t) { return w.write_raw(t); }
};

namespace merging {

// The key by which a plain line's first byte compares with an entry's: an
// empty line ("\r\n" or "\n") is its line feed.
inline unsigned char key(char c) {
  return c == '\r' ? '\n' : static_cast<unsigned char>(c);
}

// The start of the first line of the plain run from at whose first byte
// is at least e0, or the run's end. The lines between are smaller than
// any entry that starts with e0, and are passed over sixteen bytes at a
// time: a line starts where the byte before is a line feed.
inline std::size_t first_key_at_least(std::string_view run, std::size_t at,
                                      unsigned char e0) {
  typedef unsigned char Bytes __attribute__((vector_size(16)));
  const char* const p = run.data();
  const std::size_t n = run.size();
  if (at < n && key(p[at]) >= e0) return at;
  // The lanes of the 16 bytes at i that start a line with a key of at
  // least e0 (an empty line's CR stands for its line feed).
  auto hits = [p, e0](std::size_t i) {
    Bytes v, before;
    std::memcpy(&v, p + i, 16);
    std::memcpy(&before, p + i - 1, 16);
    const Bytes cr = (Bytes)(v == '\r');
    const Bytes k = v ^ (cr & ('\r' ^ '\n'));
    return (Bytes)((before == '\n') & (k >= e0));
  };
  auto any = [](Bytes h) {
    std::uint64_t half[2];
    std::memcpy(half, &h, 16);
    return (half[0] | half[1]) != 0;
  };
  std::size_t i = at + 1;
  // Sixty-four bytes a test, most of a run holding no line that stops it.
  for (; i + 64 <= n; i += 64)
    if (any(hits(i) | hits(i + 16) | hits(i + 32) | hits(i + 48))) break;
  for (; i + 16 <= n; i += 16) {
    const Bytes h = hits(i);
    if (!any(h)) continue;
    for (int lane = 0; lane < 16; ++lane)
      if (h[lane]) return i + static_cast<std::size_t>(lane);
  }
  for (; i < n; ++i)
    if (p[i - 1] == '\n' && key(p[i]) >= e0) return i;
  return n;
}

// A plain line's body: without its CR LF or LF.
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

// Writes whole plain lines: in one piece when each ends in CR LF (their
// written form: crlf, when known), else line by line. Returns false when
// writing failed.
template <class Sink>
bool put_plain(std::string_view lines, bool crlf, Sink& out) {
  if (lines.empty()) return true;
  if (crlf) return out.crlf(lines);
  std::uint64_t crs = 0, lfs = 0;
  count_cr_lf(lines.data(), lines.size(), crs, lfs);
  if (crs == lfs) return out.crlf(lines);
  for (std::size_t at = 0; at < lines.size();) {
    std::size_t lf = lines.find('\n', at);
    std::string_view l = lines.substr(at, lf + 1 - at);
    if (!(l.size() >= 2 && l[l.size() - 2] == '\r' ? out.crlf(l) : out.line(l)))
      return false;
    at = lf + 1;
  }
  return true;
}

// How e compares with an old line of which head is the start (the whole
// line when whole). A line that goes on past head never equals an entry,
// which ends in a line feed, once head is longer than the entry.
inline int compare_old(std::string_view e, std::string_view head, bool whole) {
  if (whole) return compare_line(e, head);
  return compare_bytes(e, head.substr(0, e.size()));
}

}  // namespace merging

// Merges the entries into the lines of old (none when there is no old
// list), writing to out. The entries come from entries.next(e), in table
// order, each a line that ends in its line feed; on_duplicate() is called
// for each entry dropped as equal to the old line it met. A UTF-8
// byte-order mark that starts the old list stays at the start. Old lines
// are written as they read: CRs out, a line end where the text ended
// without one.
//
// The merged text goes to out in order, every line ending in a line feed:
//   out.line(l)  one line, an entry or an old line, its only line feed
//                last;
//   out.text(t)  any text without CRs: part of an old line;
//   out.crlf(t)  whole old lines in their written form (CR LF).
// All return false once writing has failed, which stops the merge.
template <class Entries, class Sink, class OnDuplicate>
MergeResult merge_entries(ListReader* old, Entries& entries, Sink& out,
                          OnDuplicate on_duplicate) {
  MergeResult r;
  auto stopped = [&r](MergeStop why, std::uint64_t line = 0) {
    r.stop = why;
    r.line = line;
    return r;
  };
  std::string_view e;
  bool more = entries.next(e);
  // The entry meets an old line it is not larger than: it is written
  // before it, or dropped as equal to it. False when writing failed.
  auto place = [&](int c) {
    if (c == 0)
      on_duplicate();
    else if (!out.line(e))
      return false;
    more = entries.next(e);
    return true;
  };
  if (old) {
    std::string_view run = old->plain();
    if (old->bom() && !out.text(kUtf8Bom)) return stopped(MergeStop::write);
    std::string held;  // the start of an old line that is not plain
    for (;; run = old->plain()) {
      if (!run.empty()) {
        // Plain lines: passed over many at a time up to the next entry.
        const bool crlf = old->plain_crlf();
        std::size_t written = 0, at = 0;
        while (more && at < run.size()) {
          at = merging::first_key_at_least(run, at,
                                           static_cast<unsigned char>(e[0]));
          if (at == run.size()) break;
          std::size_t next;
          const int c = compare_line(e, merging::body_at(run, at, next));
          if (c > 0) {
            at = next;
            continue;
          }
          if (!merging::put_plain(run.substr(written, at - written), crlf,
                                  out) ||
              !place(c))
            return stopped(MergeStop::write);
          written = at;
        }
        if (!merging::put_plain(run.substr(written), crlf, out))
          return stopped(MergeStop::write);
        r.old_lines += old->plain_lines();
        old->take(run.size(), old->plain_lines());
        continue;
      }
      // Any other line: held until it decides the entries it meets.
      ListLine part;
      if (!old->next(part)) break;
      held.assign(part.bytes.data(), part.bytes.size());
      bool whole = part.last;
      while (more) {
        while (!whole && held.size() <= e.size() && old->next(part)) {
          held.append(part.bytes.data(), part.bytes.size());
          whole = part.last;
        }
        const int c = merging::compare_old(e, held, whole || old->error());
        if (c > 0) break;
        if (!place(c)) return stopped(MergeStop::write);
      }
      if (!out.text(held)) return stopped(MergeStop::write);
      while (!whole && old->next(part)) {
        if (!out.text(part.bytes)) return stopped(MergeStop::write);
        whole = part.last;
      }
      if (old->error()) return stopped(MergeStop::read);
      if (part.cr_break) return stopped(MergeStop::cr_break, part.number);
      // (A text of CRs and no LF is one line, refused below as such.)
      if (part.open_whole && !old->cr_only())
        return stopped(MergeStop::open_whole, part.number);
      if (!out.text("\n")) return stopped(MergeStop::write);
      ++r.old_lines;
    }
    if (old->error()) return stopped(MergeStop::read);
    if (old->cr_only()) return stopped(MergeStop::cr_break, 1);
    if (old->ctrl_z_line()) {
      bool text = false;
      std::uint64_t last = 0;
      old->read_after_text(text, last);
      if (old->error()) return stopped(MergeStop::read);
      if (text) return stopped(MergeStop::after_ctrl_z, old->ctrl_z_line());
    }
  }
  while (more)
    if (!place(-1)) return stopped(MergeStop::write);
  return r;
}

}  // namespace names
