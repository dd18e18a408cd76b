#include "names/working.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include "names/dostext.h"

namespace names {

const char kWorkingNew[] = "working.new";
const char kWorkingTmp[] = "working.tmp";

namespace {

constexpr int kRetryMs = 100;

struct ListName {
  const ListFile& file;
  sys::FileInfo info;
};

// Whether two open files hold the same bytes.
bool same_bytes(sys::Handle a, sys::Handle b) {
  static char x[65536], y[65536];
  for (;;) {
    int err = 0;
    long n = sys::read_some(a, x, sizeof x, err);
    if (n < 0) return false;
    long m = 0;
    while (m < n) {
      long k = sys::read_some(b, y + m, static_cast<std::size_t>(n - m), err);
      if (k <= 0) return false;
      m += k;
    }
    if (n == 0) {
      char extra;
      return sys::read_some(b, &extra, 1, err) == 0;
    }
    if (std::memcmp(x, y, static_cast<std::size_t>(n)) != 0) return false;
  }
}

// A file open for reading, closed when it goes.
struct Reading {
  explicit Reading(const std::string& path)
      : ok(sys::open_read(path, h, info) == 0) {}
  ~Reading() {
    if (ok) sys::close_file(h);
  }
  Reading(const Reading&) = delete;
  Reading& operator=(const Reading&) = delete;
  sys::Handle h = sys::kNoHandle;
  sys::FileInfo info;
  bool ok;
};

bool same_bytes(const std::string& a, const std::string& b) {
  Reading ra(a), rb(b);
  return ra.ok && rb.ok && ra.info.size == rb.info.size &&
         same_bytes(ra.h, rb.h);
}

// One hash per line, so that lines of any length compare in flat memory.
class LineHashes {
 public:
  explicit LineHashes(sys::Handle h)
      : src_(h), in_(src_, DosReader::Mode::lines) {}
  bool next(std::uint64_t& hash) {
    std::string_view chunk;
    bool end = false;
    if (!in_.read_chunk(chunk, end)) return false;
    hash = 1469598103934665603ull;
    for (;;) {
      for (unsigned char c : chunk) hash = (hash ^ c) * 1099511628211ull;
      if (end || !in_.read_chunk(chunk, end)) return true;
    }
  }

 private:
  FileSource src_;
  DosReader in_;
};

// Whether every line of part appears in whole, in the same order: the
// old list inside a list that an addition finished merging.
bool lines_within(const std::string& part, const std::string& whole) {
  Reading rp(part), rw(whole);
  if (!rp.ok || !rw.ok) return false;
  LineHashes p(rp.h), w(rw.h);
  std::uint64_t want, got;
  while (p.next(want)) {
    do
      if (!w.next(got)) return false;
    while (got != want);
  }
  return true;
}

}  // namespace

bool lock_folder(sys::FolderLock& lock, const std::string& folder,
                 bool exclusive, int wait_ms, std::string& busy) {
  for (int waited = 0;; waited += kRetryMs) {
    int err = lock.try_lock(folder, exclusive);
    if (err == 0) return true;
    if (err != EWOULDBLOCK) return true;  // no locks here: go on without
    if (waited >= wait_ms) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMs));
  }
  // A shared lock is refused only by an addition; an exclusive one by
  // either, and a shared try tells which.
  bool adding = true;
  if (exclusive) {
    sys::FolderLock probe;
    adding = probe.try_lock(folder, false) == EWOULDBLOCK;
  }
  busy = adding ? "\nAnother VARNIKO run is adding names in this folder.\n"
                : "\nAnother VARNIKO run is building the name tables from "
                  "this folder.\n";
  busy += "Try again when it has finished.\n";
  return false;
}

std::vector<ListFile> game_lists(const std::string& folder) {
  return {{"NAMESF.NEW", sys::resolve_name(folder, "namesf.new")},
          {"NAMESL.NEW", sys::resolve_name(folder, "namesl.new")}};
}

Leftover check_leftover(const std::string& folder,
                        const std::vector<ListFile>& files) {
  Leftover result;
  const std::string working = sys::join(folder, kWorkingNew);
  sys::FileInfo w;
  if (sys::look(working, w) != 0 || w.kind == sys::Kind::missing) return result;
  if (w.kind != sys::Kind::regular) {
    result.refused = true;
    result.message = "\n" + working + " is not a regular file\n";
    return result;
  }

  std::vector<ListName> lists;
  for (const ListFile& f : files) {
    sys::FileInfo info;
    sys::look(sys::join(folder, f.name), info);
    lists.push_back({f, info});
  }

  // A second name of a list, or a copy of one: nothing to keep.
  for (const ListName& l : lists) {
    const std::string path = sys::join(folder, l.file.name);
    if (l.info.kind == sys::Kind::regular &&
        (sys::same_file(w, l.info) || same_bytes(working, path))) {
      if (int err = sys::remove_file(working); err != 0 && err != ENOENT) {
        result.refused = true;
        result.message =
            "\nworking.new holds names from an interrupted addition.\n"
            "It is a copy of " +
            path + " but cannot be removed.\n";
        result.detail = working + ": " + sys::error_text(err);
        return result;
      }
      sys::sync_folder(folder);
      result.message = "\nRemoved working.new, a spare copy of " + path +
                       " left by an interrupted addition.\n";
      return result;
    }
  }

  // Which list it is the old copy of: the one that is missing, or the one
  // that holds all its lines (the merge had finished), if either is so.
  const ListName* owner = nullptr;
  int missing = 0;
  for (const ListName& l : lists)
    if (l.info.kind == sys::Kind::missing) {
      owner = &l;
      ++missing;
    }
  if (missing != 1) owner = nullptr;
  if (!owner) {
    int holding = 0;
    for (const ListName& l : lists)
      if (l.info.kind == sys::Kind::regular &&
          lines_within(working, sys::join(folder, l.file.name))) {
        owner = &l;
        ++holding;
      }
    if (holding > 1) owner = nullptr;
  }
  if (!owner && lists.size() == 1) owner = &lists[0];

  result.refused = true;
  result.message = "\nworking.new holds names from an interrupted addition.\n";
  if (owner) {
    const std::string path = sys::join(folder, owner->file.name);
    result.message +=
        "It holds the complete old " + owner->file.display + "; " + path +
        (owner->info.kind == sys::Kind::missing ? " is missing.\n"
                                                : " may be incomplete.\n");
    result.message += "To put the old list back, type:\n  " +
                      sys::move_command(working, path) + "\n";
  } else {
    result.message +=
        "It holds the complete old NAMESF.NEW or NAMESL.NEW, whichever the "
        "addition was for;\nthat list may be incomplete. To put the old list "
        "back, type one of:\n";
    for (const ListName& l : lists)
      result.message +=
          "  " + sys::move_command(working, sys::join(folder, l.file.name)) +
          "\n";
  }
  result.message += "Then run VARNIKO again.\n";
  return result;
}

}  // namespace names
