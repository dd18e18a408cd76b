// Arbitrary old file bytes and typed names (UTF-8 or 437, into either kind
// of list): the merge keeps every old line once and in order (a leading
// byte-order mark first), adds only distinct entries in table order, never
// loses an entry, and keeps a sorted file sorted and free of new repeats.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "editor/entry.h"
#include "names/cp437.h"
#include "names/list_reader.h"
#include "names/merge.h"
#include "names/replacement.h"
#include "tests/unit/string_source.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool before(const std::string& a, const std::string& b) {
  return names::compare_bytes(a, b) < 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  FuzzedDataProvider fdp(data, size);
  std::vector<std::string> newnames;
  const auto list =
      fdp.ConsumeBool() ? names::Encoding::utf8 : names::Encoding::cp437;
  const std::size_t typed = fdp.ConsumeIntegralInRange<std::size_t>(0, 40);
  for (std::size_t i = 0; i < typed; ++i) {
    const auto as =
        fdp.ConsumeBool() ? names::Encoding::utf8 : names::Encoding::cp437;
    std::string name = fdp.ConsumeRandomLengthString(editor::kMaxTypedBytes);
    if (!name.empty() &&
        editor::check_name(name, as) == editor::Verdict::accept) {
      newnames.push_back(editor::normalise(name, as, list));
      check(newnames.back().size() + names::kUtf8Bom.size() < 256);
    }
  }
  bool sorted_old = fdp.ConsumeBool();
  std::string raw = fdp.ConsumeRemainingBytesAsString();

  // The old lines as they read: a byte-order mark at the first byte is
  // none of them.
  std::vector<std::string> old_lines;
  bool bom = false;
  auto read_old = [&] {
    names::StringSource src(raw);
    names::ListReader in(src, names::Runs::no);
    names::ListLine part;
    std::string line;
    old_lines.clear();
    while (in.next(part)) {
      line.append(part.bytes.data(), part.bytes.size());
      if (!part.last) continue;
      old_lines.push_back(line + "\n");
      line.clear();
    }
    bom = in.bom();
  };
  read_old();
  if (sorted_old) {
    // Sorted, its mark kept first. A first line that begins with the
    // mark's bytes, where the file had none, turns into one: that file is
    // read anew, and taken as not sorted.
    const bool had_bom = bom;
    std::sort(old_lines.begin(), old_lines.end(), before);
    raw.assign(bom ? names::kUtf8Bom : std::string_view());
    for (const auto& l : old_lines) raw += l;
    read_old();
    sorted_old = bom == had_bom;
  }

  editor::order_entries(newnames, [] {});
  std::vector<std::string> entries;  // the table without markers
  for (const auto& e : newnames)
    if (e != editor::kMarker) entries.push_back(e);
  check(std::is_sorted(entries.begin(), entries.end(), before));
  check(std::adjacent_find(entries.begin(), entries.end()) == entries.end());

  struct Collect {
    std::string text_out;
    bool write_line(std::string_view l) {
      check(!l.empty() && l.find('\n') == l.size() - 1);
      text_out += l;
      return true;
    }
    bool write(std::string_view t) {
      text_out += t;
      return true;
    }
    // Whole lines in CR LF form, each CR right before its line feed.
    bool write_raw(std::string_view t) {
      check(t.size() >= 2 && t.substr(t.size() - 2) == "\r\n");
      for (std::size_t k = 0; k < t.size(); ++k)
        if (t[k] == '\r')
          check(k + 1 < t.size() && t[k + 1] == '\n');
        else
          text_out += t[k];
      return true;
    }
  } sink;
  // A list whose text reading would change stops the merge, as the
  // check before it says.
  sys::Failure faults;
  {
    names::StringSource src(raw);
    names::ListReader in(src);
    names::text_faults(in, faults);
  }
  names::StringSource src(raw);
  names::ListReader in(src);
  names::TableEntries from(entries);
  const names::MergeResult r = names::merge_entries(&in, from, sink, [] {});
  check(r.fault == faults.err && r.whole == (faults.err == 0));
  if (faults.err) {
    check(r.line == faults.line);
    return 0;
  }
  check(r.old_lines == old_lines.size());
  if (bom) {
    check(sink.text_out.substr(0, names::kUtf8Bom.size()) == names::kUtf8Bom);
    sink.text_out.erase(0, names::kUtf8Bom.size());
  }
  check(sink.text_out.empty() || sink.text_out.back() == '\n');
  std::vector<std::string> out;
  for (std::size_t at = 0; at < sink.text_out.size();) {
    std::size_t lf = sink.text_out.find('\n', at);
    out.push_back(sink.text_out.substr(at, lf + 1 - at));
    at = lf + 1;
  }

  // Every written line ends in one line feed and holds no CR, so the
  // writer turns it into exactly one CR LF.
  for (const auto& l : out) {
    check(!l.empty() && l.find('\n') == l.size() - 1);
    check(l.find('\r') == std::string::npos);
  }
  // An entry is written only while the next old line differs from it, so
  // a line equal to the next old line is that old line.
  std::size_t i = 0, j = 0;
  std::set<std::string> added;
  for (const auto& l : out) {
    if (i < old_lines.size() && l == old_lines[i]) {
      ++i;
      continue;
    }
    while (j < entries.size() && entries[j] != l) ++j;
    check(j < entries.size());  // an entry, in table order
    check(added.insert(l).second);
    ++j;
  }
  check(i == old_lines.size());  // every old line, once, in order
  std::set<std::string> old_set(old_lines.begin(), old_lines.end());
  for (const auto& e : entries) check(added.count(e) || old_set.count(e));
  if (sorted_old) {
    check(std::is_sorted(out.begin(), out.end(), before));
    for (const auto& a : added) check(!old_set.count(a));
  }
  return 0;
}
