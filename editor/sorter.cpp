#include "editor/sorter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "sys/file.h"

namespace editor {

// A run written out, read back through a buffer of its own.
struct EntrySorter::Run {
  sys::Handle h = sys::kNoHandle;
  std::string buf = std::string(1 << 16, '\0');
  std::size_t pos = 0, end = 0;  // what of buf is not yet handed out
  std::string line;              // its current entry

  ~Run() {
    if (h != sys::kNoHandle) sys::close_file(h);
  }

  // Reads the next entry into line; false at the end or on an error.
  bool advance(int& err) {
    line.clear();
    for (;;) {
      const char* p = buf.data() + pos;
      const void* lf = std::memchr(p, '\n', end - pos);
      const std::size_t n =
          lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - p) + 1
             : end - pos;
      line.append(p, n);
      pos += n;
      if (lf) return true;
      const long got = sys::read_some(h, &buf[0], buf.size(), err);
      if (got <= 0) return false;
      pos = 0;
      end = static_cast<std::size_t>(got);
    }
  }
};

std::size_t default_run_bytes() {
  static const std::size_t bytes = [] {
    const char* v = std::getenv("VARNIKO_SORT_RUN_BYTES");
    // The first character must be 1 to 9, which shuts out the signs and blanks strtoul would
    // accept; trailing characters also bring back the default.
    if (!v || *v < '1' || *v > '9') return std::size_t{16} << 20;
    char* end = nullptr;
    unsigned long n = std::strtoul(v, &end, 10);
    return *end ? std::size_t{16} << 20 : static_cast<std::size_t>(n);
  }();
  return bytes;
}

EntrySorter::EntrySorter(std::size_t run_bytes) : run_bytes_(run_bytes) {}
EntrySorter::~EntrySorter() = default;

void EntrySorter::sort_run() {
  const std::string& t = text_;
  // Only the offset and size pairs move; the text stays where it is.
  std::sort(at_.begin(), at_.end(), [&t](const auto& a, const auto& b) {
    return std::string_view(t.data() + a.first, a.second) <
           std::string_view(t.data() + b.first, b.second);
  });
}

int EntrySorter::add(std::string_view entry) {
  if (error_) return error_;
  // With a limit of 10 bytes, entries of 5 and 4 fit and one of 3 more (12) spills them first. An
  // entry longer than the limit is still taken when the run is empty.
  if (!at_.empty() && text_.size() + entry.size() > run_bytes_) {
    if ((error_ = spill()) != 0) return error_;
  }
  // Offsets rather than pointers, since the append may move the text.
  at_.emplace_back(static_cast<std::uint32_t>(text_.size()),
                   static_cast<std::uint32_t>(entry.size()));
  text_.append(entry.data(), entry.size());
  return 0;
}

int EntrySorter::spill() {
  sort_run();
  std::unique_ptr<Run> run(new Run);
  if (int err = sys::create_scratch(run->h)) return err;
  // Written in blocks; the repeats are dropped as the runs are merged.
  std::string out;
  out.reserve(1 << 16);
  for (const auto& a : at_) {
    out.append(text_.data() + a.first, a.second);
    if (out.size() >= (1 << 16)) {
      if (int err = sys::write_all(run->h, out.data(), out.size())) return err;
      out.clear();
    }
  }
  if (int err = sys::write_all(run->h, out.data(), out.size())) return err;
  if (int err = sys::seek_start(run->h)) return err;
  runs_.push_back(std::move(run));
  text_.clear();
  at_.clear();
  return 0;
}

int EntrySorter::finish() {
  if (error_) return error_;
  if (runs_.empty()) {
    sort_run();  // all in memory: handed out from there
    return 0;
  }
  if (!at_.empty() && (error_ = spill()) != 0) return error_;
  std::string().swap(text_);
  // Each run holds an entry at least: only an error stops its first.
  for (auto& run : runs_)
    if (!run->advance(error_)) return error_;
  return 0;
}

bool EntrySorter::next(std::string_view& entry) {
  for (;;) {
    if (error_) return false;
    if (runs_.empty()) {
      if (served_ == at_.size()) return false;
      const auto& a = at_[served_++];
      cand_.assign(text_.data() + a.first, a.second);
    } else {
      // The run whose entry is least; runs are few, so a scan. A run used
      // up goes; once all have, at_ (emptied by the last spill) ends it.
      std::size_t best = 0;
      for (std::size_t k = 1; k < runs_.size(); ++k)
        if (runs_[k]->line < runs_[best]->line) best = k;
      cand_.swap(runs_[best]->line);
      if (!runs_[best]->advance(error_))
        runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(best));
    }
    // Entries end in a line feed: an empty last_ is none handed out yet.
    if (!last_.empty() && cand_ == last_) {
      ++repeats_;
      continue;
    }
    last_.swap(cand_);
    entry = last_;
    return true;
  }
}

}  // namespace editor
