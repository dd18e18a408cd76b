#include "editor/removal.h"

#include <algorithm>
#include <cerrno>

namespace editor {

bool RemovalNames::goes(std::string_view text) {
  auto it = names_.find(std::string(text));
  if (it == names_.end()) return false;
  it->second.found = true;
  return true;
}

std::vector<std::uint64_t> RemovalNames::not_found() const {
  std::vector<std::uint64_t> lines;
  for (const auto& n : names_)
    if (!n.second.found)
      lines.insert(lines.end(), n.second.lines.begin(), n.second.lines.end());
  std::sort(lines.begin(), lines.end());
  return lines;
}

namespace {

// A source that keeps what the reader takes from the list, so that each
// line's bytes can be passed on as stored (the reader drops CRs).
struct KeptBytes : names::ByteSource {
  explicit KeptBytes(names::ByteSource& from) : in(from) {}
  long read(char* buf, std::size_t n, int& err) override {
    const long k = in.read(buf, n, err);
    if (k > 0) raw.append(buf, static_cast<std::size_t>(k));
    return k;
  }
  // Where c next stands from the cursor, or the end of what is kept.
  std::size_t find(char c) const {
    return std::min(raw.find(c, at), raw.size());
  }

  // The bytes from the cursor up to end, passed on (keep) or dropped;
  // false where write refuses them. What is passed is let go, a block at
  // a time.
  bool pass(std::size_t end, bool keep,
            const std::function<bool(std::string_view)>& write) {
    if (keep && end > at) {
      written = true;
      if (!write(std::string_view(raw).substr(at, end - at))) return false;
    }
    at = std::max(at, end);
    if (at >= 65536) {
      raw.erase(0, at);
      at = 0;
    }
    return true;
  }

  names::ByteSource& in;
  std::string raw;       // what was read and not yet let go
  std::size_t at = 0;    // the first byte not yet passed on or dropped
  bool written = false;  // a byte was passed on
};

}  // namespace

RemovalResult remove_lines(names::ByteSource& list, RemovalNames& names,
                           const std::function<bool(std::string_view)>& write) {
  RemovalResult r;
  KeptBytes raw(list);
  names::ListReader reader(raw, names::Runs::no);
  names::ListLine part;
  bool started = false;
  auto pass = [&](std::size_t end, bool keep) {
    if (raw.pass(end, keep, write)) return true;
    r.stop = RemovalStop::write;
    return false;
  };
  while (reader.next(part)) {
    if (!started) {
      started = true;
      if (reader.bom() && !pass(names::kUtf8Bom.size(), true)) return r;
    }
    // Nothing before a Ctrl-Z is no line (the reader hands it out where a
    // long line's worth follows the Ctrl-Z).
    if (part.first && part.last && !part.lf && part.size == 0) continue;
    // A line read in parts never goes.
    const bool goes = part.first && part.last && names.goes(part.text);
    if (part.first && !goes && !raw.written &&
        std::string_view(raw.raw).substr(raw.at, names::kUtf8Bom.size()) ==
            names::kUtf8Bom) {
      // The first line that stays would begin with the byte-order mark.
      r.stop = RemovalStop::bom_first;
      r.line = part.number;
      return r;
    }
    if (!part.last) {
      // What is at hand of a long line, up to its LF, passes on at once.
      if (!pass(raw.find('\n'), true)) return r;
      continue;
    }
    const std::size_t end = part.ctrl_z ? raw.find('\x1A')
                            : part.lf   ? raw.find('\n') + 1
                                        : raw.raw.size();
    ++(goes ? r.removed : r.kept);
    if (!pass(end, !goes)) return r;
  }
  // What the text's end leaves: a Ctrl-Z and all after it, or CRs.
  char buf[4096];
  long k = 0;
  if (!reader.error())
    while ((k = raw.read(buf, sizeof buf, r.error)) > 0) {
    }
  if (reader.error() || k < 0) {
    r.stop = RemovalStop::read;
    if (!r.error) r.error = reader.error() ? reader.error() : EIO;
    return r;
  }
  pass(raw.raw.size(), true);
  return r;
}

}  // namespace editor
