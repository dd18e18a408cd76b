/*
 * Works out which folder a list's file really lies in, and locks such folders. need() collects the
 * folders, folding paths of one identity into one entry; take() then sorts and locks the entries;
 * hold() finds a folder by the same identity and tells what is held only once take() has
 * succeeded. When take() fails, its failure carries the lock file's path, from which
 * lock_failure() can build the message.
 */
#include "names/places.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <tuple>
#include <utility>

namespace names {

int locate(List list, Place& place) {
  place.list = list;
  place.unlisted = list_file(".", list, place.shown);
  place.folder = ".";
  place.name = place.shown;
  sys::FileInfo info;
  sys::look(place.shown, info);
  if (info.kind != sys::Kind::link) return 0;
  return sys::follow_links(place.shown, place.folder, place.name);
}

bool same_folder(const std::string& a, const std::string& b) {
  sys::FileInfo x, y;
  sys::look_through(a, x);
  sys::look_through(b, y);
  // Equal spellings count as one folder even where neither can be looked at.
  return a == b || sys::same_file(x, y);
}

int Locks::need(const std::string& folder, bool exclusive, bool or_unlocked) {
  sys::FileInfo id;
  if (int err = sys::look_through(folder, id)) return err;
  if (id.kind == sys::Kind::missing) return ENOENT;
  for (auto& e : entries_)
    if (sys::same_file(e->id, id)) {
      e->exclusive = e->exclusive || exclusive;
      e->or_unlocked = e->or_unlocked && or_unlocked;
      return 0;
    }
  entries_.push_back(std::unique_ptr<Entry>(
      new Entry{folder, id, exclusive, or_unlocked, false, {}}));
  return 0;
}

Locks::Hold Locks::hold(const std::string& folder) const {
  sys::FileInfo id;
  if (sys::look_through(folder, id) == 0)
    for (const auto& e : entries_)
      if (sys::same_file(e->id, id))
        return e->unlocked    ? Hold::unlocked
               : e->exclusive ? Hold::alone
                              : Hold::shared;
  return Hold::none;
}

bool Locks::take(int wait_ms, const std::function<void()>& on_wait,
                 sys::Failure& f) {
  constexpr int kRetryMs = 50;
  std::sort(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
    return std::tie(a->id.device, a->id.inode) <
           std::tie(b->id.device, b->id.inode);
  });
  // Counts the sleeps of all entries together, not per lock. With wait_ms 3000, sixty sleeps of 50
  // ms bring it to 3000, and the next try that finds a lock held calls on_wait().
  int waited = 0;
  bool told = false;
  for (auto& e : entries_) {
    int err;
    while ((err = e->lock.try_lock(e->folder, e->exclusive)) == EWOULDBLOCK) {
      if (waited >= wait_ms && !std::exchange(told, true)) on_wait();
      std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMs));
      waited += kRetryMs;
    }
    e->unlocked = err && e->or_unlocked && cannot_make_lock(err);
    if (err && !e->unlocked) {
      f = {"", sys::join(e->folder, "varniko.lck"), err};
      // A failed take keeps no lock, so folders locked earlier in this loop are freed for other
      // runs.
      for (auto& held : entries_) held->lock.release();
      return false;
    }
  }
  return true;
}

bool cannot_make_lock(int err) {
  return err == EACCES || err == EPERM || err == EROFS;
}

sys::Failure lock_failure(const std::string& doing, const sys::Failure& f) {
  const std::string& failed = f.file;
  if (f.err == sys::kNotRegular || f.err == EISDIR)
    return {"Can't lock the folder " + folder_shown(sys::folder_of(failed)) +
                ": " + failed + " is not a regular file",
            failed, f.err, 0, "Move it away: VARNIKO then makes a new one."};
  sys::FileInfo info;
  // The failed path may be the folder itself or the lock file inside it; only for the latter is
  // the parent folder named.
  const bool folder =
      sys::look(failed, info) == 0 && info.kind == sys::Kind::directory;
  return {"Can't " + doing + ": the folder " +
              folder_shown(folder ? failed : sys::folder_of(failed)) +
              " can't be locked",
          failed, f.err};
}

}  // namespace names
