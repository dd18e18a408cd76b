// Merging the ordered entries into the lines of a names file.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/entry.h"
#include "names/cp437.h"
#include "names/crlf_writer.h"
#include "names/dostext.h"

namespace editor {

// Writes every old line (read from old, when there is an old file) once
// and in its old order, with each entry placed before the first old line
// larger than it. An entry equal to the old line it meets is dropped and
// on_duplicate() called; markers are never written. A UTF-8 byte-order
// mark that starts the old text stays at the start and is no part of the
// first line when it is compared. Entries are lines of fewer than
// DosReader::kHead - 3 bytes, so that the head of an old line decides
// each comparison.
//
// The merged text goes to out in order, every line ending in a line feed:
//   out.line(l)  one line, an entry or a whole old line, its only line
//                feed last;
//   out.text(t)  any text: part of a long old line, or a run of old lines;
//   out.crlf(t)  a run of whole old lines already in CR LF form, to be
//                written as it is.
// All return false once writing has failed, which stops the merge; then
// merge returns false. (A template, so that the sink's calls, made once
// per old line, are inlined.)
//
// The entries come from entries.next(e), which gives them in table order
// and returns false after the last; merge() over a table of entries skips
// its markers.
template <class Entries, class Sink, class OnDuplicate>
bool merge_entries(names::DosReader* old, Entries& entries, Sink& out,
                   OnDuplicate on_duplicate) {
  std::string_view e;
  bool more = entries.next(e);
  if (old) {
    // line is the head of the current old line: all of it, or at least
    // kHead bytes with line_end false.
    std::string_view line;
    bool line_end = false;
    bool have = old->read_chunk(line, line_end);
    if (have && line.substr(0, names::kUtf8Bom.size()) == names::kUtf8Bom) {
      if (!out.text(names::kUtf8Bom)) return false;
      line.remove_prefix(names::kUtf8Bom.size());
    }
    while (have && more) {
      int r = compare_bytes(e, line);
      if (r > 0) {
        if (!(line_end ? out.line(line) : out.text(line))) return false;
        while (!line_end && old->read_chunk(line, line_end))
          if (!out.text(line)) return false;
        // The old lines still before the entry, in one piece where the
        // buffer holds them in their written form.
        std::string_view run;
        if (old->read_crlf_run(
                run,
                [e](std::string_view body) {
                  // Names differ at once, mostly.
                  unsigned char a = static_cast<unsigned char>(e[0]);
                  unsigned char b =
                      body.empty() ? '\n' : static_cast<unsigned char>(body[0]);
                  return a != b ? a > b : compare_line(e, body) > 0;
                }) &&
            !out.crlf(run))
          return false;
        have = old->read_chunk(line, line_end);
        continue;
      }
      if (r < 0) {
        if (!out.line(e)) return false;
      } else {
        on_duplicate();
      }
      more = entries.next(e);
    }
    // No entry left: the rest of the file goes out as it is, in runs
    // where it is in its written form already.
    while (have) {
      if (!out.text(line)) return false;
      std::string_view run;
      if (old->read_crlf_run(run, [](std::string_view) { return true; }) &&
          !out.crlf(run))
        return false;
      have = old->read_chunk(line, line_end);
    }
  }
  for (; more; more = entries.next(e))
    if (!out.line(e)) return false;
  return true;
}

// The entries of a table, markers left out.
class TableEntries {
 public:
  explicit TableEntries(const std::vector<std::string>& t) : t_(t) {}
  bool next(std::string_view& e) {
    while (i_ < t_.size() && t_[i_] == kMarker) ++i_;
    if (i_ == t_.size()) return false;
    e = t_[i_++];
    return true;
  }

 private:
  const std::vector<std::string>& t_;
  std::size_t i_ = 0;
};

template <class Sink, class OnDuplicate>
bool merge(names::DosReader* old, const std::vector<std::string>& newnames,
           Sink& out, OnDuplicate on_duplicate) {
  TableEntries entries(newnames);
  return merge_entries(old, entries, out, on_duplicate);
}

// Where a merge writes a list: as DOS text, every line feed as CR LF.
struct CrlfSink {
  names::CrlfWriter& w;
  bool line(std::string_view l) { return w.write_line(l); }
  bool text(std::string_view t) { return w.write(t); }
  bool crlf(std::string_view t) { return w.write_raw(t); }
};

// The merge written to a list as DOS text.
bool merge_into_writer(names::DosReader* old,
                       const std::vector<std::string>& entries,
                       names::CrlfWriter& out,
                       const std::function<void()>& on_duplicate = nullptr);

// The same without a word: how names kept by an interrupted addition are
// put back into a list (a names::MergeFn).
bool put_back_names(names::DosReader* old,
                    const std::vector<std::string>& entries,
                    names::CrlfWriter& out);

}  // namespace editor
