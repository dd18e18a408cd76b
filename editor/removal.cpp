#include "editor/removal.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace editor {

void RemovalNames::add(std::string name, std::uint64_t line) {
  names_[std::move(name)].lines.push_back(line);
}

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
class KeptBytes : public names::ByteSource {
 public:
  explicit KeptBytes(names::ByteSource& in) : in_(in) {}
  long read(char* buf, std::size_t n, int& err) override {
    const long k = in_.read(buf, n, err);
    if (k > 0) raw_.append(buf, static_cast<std::size_t>(k));
    return k;
  }
  // Reads the rest of the source into the bytes kept; false on an error.
  bool drain(int& err) {
    char buf[4096];
    long k;
    while ((k = read(buf, sizeof buf, err)) > 0) {
    }
    return k == 0;
  }
  // The bytes from the cursor up to end, passed on (keep) or dropped.
  bool pass(std::size_t end, bool keep,
            const std::function<bool(std::string_view)>& write) {
    if (end > at_ && keep &&
        !write(std::string_view(raw_).substr(at_, end - at_)))
      return false;
    at_ = std::max(at_, end);
    // What is passed is let go, a block at a time.
    if (at_ >= 65536) {
      raw_.erase(0, at_);
      at_ = 0;
    }
    return true;
  }
  // Where c next stands from the cursor, or the end of what is kept.
  std::size_t find(char c) const {
    const std::size_t p = raw_.find(c, at_);
    return p == std::string::npos ? raw_.size() : p;
  }
  std::size_t end() const { return raw_.size(); }
  std::size_t cursor() const { return at_; }
  std::string_view ahead() const { return std::string_view(raw_).substr(at_); }

 private:
  names::ByteSource& in_;
  std::string raw_;     // what was read and not yet let go
  std::size_t at_ = 0;  // the first byte not yet passed on or dropped
};

}  // namespace

RemovalResult remove_lines(names::ByteSource& list, RemovalNames& names,
                           const std::function<bool(std::string_view)>& write) {
  RemovalResult r;
  KeptBytes raw(list);
  names::ListReader reader(raw, names::Runs::no);
  names::ListLine part;
  bool started = false, written = false;
  auto pass = [&](std::size_t end, bool keep) {
    if (keep && end > raw.cursor()) written = true;
    if (raw.pass(end, keep, write)) return true;
    r.stop = RemovalStop::write;
    return false;
  };
  while (reader.next(part)) {
    if (!started) {
      started = true;
      written = reader.bom();
      if (written && !pass(names::kUtf8Bom.size(), true)) return r;
    }
    // Nothing before a Ctrl-Z is no line (the reader hands it out where a
    // long line's worth follows the Ctrl-Z).
    if (part.first && part.last && !part.lf && part.size == 0) continue;
    // A line read in parts never goes.
    const bool goes = part.first && part.last && names.goes(part.text);
    if (part.first && !goes && !written &&
        raw.ahead().substr(0, names::kUtf8Bom.size()) == names::kUtf8Bom) {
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
                                        : raw.end();
    ++(goes ? r.removed : r.kept);
    if (!pass(end, !goes)) return r;
  }
  // What the text's end leaves: a Ctrl-Z and all after it, or CRs.
  if (reader.error() || !raw.drain(r.error)) {
    r.stop = RemovalStop::read;
    if (!r.error) r.error = reader.error() ? reader.error() : EIO;
    return r;
  }
  pass(raw.end(), true);
  return r;
}

}  // namespace editor
