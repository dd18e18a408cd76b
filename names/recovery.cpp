#include "names/recovery.h"

#include <algorithm>
#include <cerrno>

#include "names/merge.h"
#include "sys/program.h"

namespace names {

LeftoverVerdict judge_leftover(const std::vector<std::uint64_t>& mine,
                               const std::vector<ListLines>& lists) {
  LeftoverVerdict v;
  std::size_t missing = 0, owner = 0, best_shared = 0;
  for (std::size_t k = 0; k < lists.size(); ++k) {
    const ListLines& l = lists[k];
    if (l.missing) {
      ++missing;
      owner = k;
      continue;
    }
    const std::size_t n =
        std::count_if(mine.begin(), mine.end(), [&](std::uint64_t h) {
          return std::binary_search(l.lines.begin(), l.lines.end(), h);
        });
    if (l.same_file || n == mine.size()) return {LeftoverRule::spare, k};
    if (v.rule == LeftoverRule::keep || n > best_shared) {
      v = {LeftoverRule::merge, k};
      best_shared = n;
    }
  }
  if (missing == 1) return {LeftoverRule::put_back, owner};
  return v;
}

namespace {

// Reads the lines of the file at path, each as on_line(hash, text): one
// hash a line, so that lines of any length compare in flat memory, of its
// bytes as they read, its line feed included; with keep_text, text is
// those bytes (else empty). 0, or the error of reading it.
template <class OnLine>
int read_lines(const std::string& path, bool keep_text, OnLine on_line) {
  ListFile f(Runs::no);
  if (int err = f.open(path)) return err;
  std::uint64_t hash = 1469598103934665603ull;
  std::string text;
  ListLine part;
  while (f.reader().next(part)) {
    for (unsigned char c : part.bytes) hash = (hash ^ c) * 1099511628211ull;
    if (keep_text) text.append(part.bytes.data(), part.bytes.size());
    if (!part.last) continue;
    if (keep_text) text += '\n';
    on_line((hash ^ '\n') * 1099511628211ull, text);
    hash = 1469598103934665603ull;
    text.clear();
  }
  return f.reader().error();
}

// The sorted hashes of a file's lines, once each; 0, or the error of
// reading it.
int line_hashes(const std::string& path, std::vector<std::uint64_t>& out) {
  out.clear();
  if (int err = read_lines(
          path, false, [&](std::uint64_t h, const auto&) { out.push_back(h); }))
    return err;
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return 0;
}

// Syncs folder once working.new there is gone or renamed (done says so):
// the failure where it can't be.
sys::Failure synced(const std::string& folder, const std::string& done) {
  sys::Failure f = sync_entries(folder);
  if (f.err) f.what = done + ", but its folder can't be synced";
  return f;
}

// Removes working.new, which why says what it is.
sys::Failure gone(const std::string& folder, const std::string& working,
                  const std::string& why) {
  if (int err = sys::remove_file(working); err && err != ENOENT)
    return {"Can't remove working.new, " + why, working, err};
  return synced(folder, "Removed " + working + ", " + why);
}

// The lines of working.new whose hash the list lacks (have), in byte
// order, once each; 0, or the error of reading it.
int lacked(const std::string& working, const std::vector<std::uint64_t>& have,
           std::vector<std::string>& entries) {
  int err =
      read_lines(working, true, [&](std::uint64_t h, const std::string& text) {
        if (!std::binary_search(have.begin(), have.end(), h))
          entries.push_back(text);
      });
  std::sort(entries.begin(), entries.end());
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  return err;
}

// Merges entries into the list (where) through rep, begun, and writes it
// whole: the failure, if any. A list whose text the merge would change is
// refused with the line, and its refusal alone says what it is.
sys::Failure merge_lacked(Change& rep, const std::string& where,
                          const std::vector<std::string>& entries) {
  CrlfWriter out(rep.out(0));
  TableEntries from(entries);
  const MergeResult m = merge_entries(rep.old(0), from, out, [] {});
  if (const int fault = m.fault)
    return {"Can't put the names of working.new back into " + where +
                (fault == sys::kCrAlone ? ": a line of it ends with CR alone"
                 : fault == sys::kOpenWhole
                     ? ": it ends in a line that a line end would give a "
                       "blank name"
                     : ": it holds text after a Ctrl-Z") +
                ", which a merge would change; both are left as they were",
            where, fault, m.line ? m.line : 1};
  if (m.read_error) return {"", where, m.read_error};
  if (!m.whole) return {"", rep.temp(0), out.error() ? out.error() : EIO};
  if (int err = out.finish()) return {"", rep.temp(0), err};
  return {};
}

// Rule 3: the names of working.new that list lacks are merged into it,
// then working.new goes.
sys::Failure merge_back(const std::string& folder, const std::string& working,
                        const Place& list,
                        const std::vector<std::uint64_t>& have,
                        std::vector<std::string>& notices) {
  const std::string where = list.path();
  std::vector<std::string> entries;
  if (int err = lacked(working, have, entries))
    return {"Can't read working.new", working, err};
  Change rep;
  rep.add(list, Keep::none, kWorkingTmp);
  sys::Failure f = rep.begin();
  if (f.err == 0) f = merge_lacked(rep, where, entries);
  if (f.err == 0) f = rep.commit();
  if (f.err && rep.state() == Change::State::placed)
    return {"The names of working.new are back in " + where +
                ", but its folder can't be synced; working.new is kept, and "
                "the next run that reads or changes the list removes it",
            f.file, f.err};
  if (f.err) {
    rep.undo();
    if (f.what.empty())
      f.what = "Can't put the names of working.new back into " + where +
               "; both are left as they were, and the next run that reads "
               "or changes the list tries again";
    return f;
  }
  if (f = gone(folder, working, "whose names are now in " + where); f.err)
    return f;
  notices.push_back(std::to_string(entries.size()) +
                    (entries.size() == 1 ? " name" : " names") + " of " +
                    working + " that " + where + " lacked put back into it");
  return {};
}

// The refusal of a list of folder that can't be looked for (see
// Place::unlisted).
sys::Failure unlisted_place(const Place& p, const std::string& folder) {
  return unlisted(list_names(p.list).display, p.unlisted, folder);
}

// Removes the working.tmp and working.tm2 in folder, new lists never put
// in place (but keep, a file to take names from); the failure where one
// can't be looked for.
sys::Failure remove_new_lists(const std::string& folder,
                              const sys::FileInfo& keep,
                              std::vector<std::string>& notices) {
  for (const char* name : {kWorkingTmp, kWorkingTmp2}) {
    const std::string temp = sys::join(folder, name);
    sys::FileInfo tmp;
    if (int err = sys::look(temp, tmp))
      return {"Can't look for " + temp, temp, err};
    if (tmp.kind != sys::Kind::regular || sys::same_file(tmp, keep)) continue;
    if (sys::remove_file(temp) == 0)
      notices.push_back("removed " + temp +
                        ", a new list that an interrupted run never put "
                        "in place");
  }
  return {};
}

// What each list holds, as the judgement of working.new (w) needs it; the
// failure where one can't be looked at or read, or is neither missing nor
// a regular file: it would judge the leftover on lines it never saw.
sys::Failure list_lines(const std::vector<Place>& lists, const sys::FileInfo& w,
                        std::vector<ListLines>& state) {
  state.assign(lists.size(), {});
  for (std::size_t k = 0; k < lists.size(); ++k) {
    const std::string path = lists[k].path();
    sys::FileInfo info;
    if (int err = sys::look(path, info))
      return {"Can't look at " + path, path, err};
    if (info.kind != sys::Kind::missing && info.kind != sys::Kind::regular)
      return {lists[k].shown +
                  " is not a regular file, so the names that an interrupted "
                  "addition left in working.new can't be put back; they wait "
                  "there",
              path, sys::kNotRegular};
    // One that can't be looked for (see Place::unlisted) is neither there
    // nor missing: it holds nothing known.
    state[k].missing = !lists[k].unlisted && info.kind == sys::Kind::missing;
    state[k].same_file = sys::same_file(info, w);
    if (info.kind == sys::Kind::regular)
      if (int err = line_hashes(path, state[k].lines))
        return {"Can't read " + path, path, err};
  }
  return {};
}

// Whether folder may hold what an interrupted run left: one that can't be
// looked for is taken to be there, so that the folder is held alone and
// the recovery looks again.
bool has_working_files(const std::string& folder) {
  for (const char* name : {kWorkingNew, kWorkingTmp, kWorkingTmp2}) {
    sys::FileInfo f;
    if (sys::look(sys::join(folder, name), f) != 0 ||
        f.kind != sys::Kind::missing)
      return true;
  }
  return false;
}

// The refusal of a list the work needs (an addition its own, a build
// both) that can't be looked for (see Place::unlisted); err 0: none.
sys::Failure unlisted_needed(const Place (&places)[2],
                             const Session::Work& work) {
  for (const Place& p : places)
    if ((!work.adding || p.list == work.list) && p.unlisted)
      return unlisted_place(p, ".");
  return {};
}

// An addition refused because its list lies where no run may change it:
// the startup lists' folder (startup), or one whose lock file cannot be
// made. Names that folder and, where it is not the game folder, says to
// put a copy in the game folder instead.
sys::Failure refuse_unchangeable(const Place& p, bool removing, bool startup,
                                 int err, const std::string& file) {
  const char* display = list_names(p.list).display;
  const std::string folder = folder_shown(p.folder);
  std::string what =
      std::string(removing ? "Can't remove names: " : "Can't add names: ") +
      display + (startup ? " is the startup list in " : " lies in ") + folder +
      (startup ? ", which VARNIKO reads and never changes"
               : ", a folder that can't be locked");
  std::string hint;
  if (!same_folder(p.folder, "."))
    hint = std::string("Put a copy of it in the game folder in place of ") +
           p.shown +
           (removing ? " and take the names out there."
                     : " and add the names there.");
  return {what, file, err, 0, hint};
}

// What a run leaves in a folder it reads without holding it (the startup
// lists' folder, or one whose lock file can't be made): each working file
// there waits for the folder's owner, and a notice says so.
void note_left(const std::string& folder, bool startup,
               std::vector<std::string>& notices) {
  for (const char* name : {kWorkingNew, kWorkingTmp, kWorkingTmp2}) {
    const std::string path = sys::join(folder_shown(folder), name);
    sys::FileInfo f;
    if (sys::look(path, f) == 0 && f.kind == sys::Kind::missing) continue;
    const std::string note =
        "left " + path + " as it is, for its folder's owner: " +
        (startup ? "VARNIKO only reads the startup lists' folder"
                 : "this run can't change that folder, so it only reads "
                   "there");
    // Once, where both lists lie there.
    if (std::find(notices.begin(), notices.end(), note) == notices.end())
      notices.push_back(note);
  }
}

// What the work is, as a lock failure says what it stops.
const char* doing(const Session::Work& work) {
  if (work.adding) return work.removing ? "remove names" : "add names";
  return work.remaking ? "make the lists" : "build the name tables";
}

// Puts right what an interrupted addition left in folder, beside the
// lists in place there (lists: those of the game whose file lies in
// folder). Must hold folder's exclusive lock. keep is a file that is no
// leftover whatever its name: the one an addition takes its names from.
// Each leftover removed is said in a notice. A working.tmp (or
// working.tm2) is a new list never put in place: it goes. A working.new
// is:
//   1. a spare copy, when each of its lines is in one list: it goes;
//   2. else, when exactly one list is missing, that list moved aside by a
//      stopped addition: it is put back under the list's name;
//   3. else names that no list has: those missing are merged into the
//      list that shares the most lines with it, and it goes.
// A working.new that is not a regular file is refused, and so is a list
// that is neither missing nor a regular file: it can't be judged, and the
// leftover waits. The failure (err 0: none) where it refuses.
sys::Failure recover(const std::string& folder, const std::vector<Place>& lists,
                     const sys::FileInfo& keep,
                     std::vector<std::string>& notices) {
  const std::string working = sys::join(folder, kWorkingNew);
  if (sys::Failure f = remove_new_lists(folder, keep, notices); f.err) return f;
  sys::FileInfo w;
  if (int err = sys::look(working, w))
    return {"Can't look for " + working, working, err};
  if (w.kind == sys::Kind::missing || sys::same_file(w, keep)) return {};
  if (w.kind != sys::Kind::regular)
    return {working + " is not a regular file", working, sys::kNotRegular};
  std::vector<ListLines> state;
  if (sys::Failure f = list_lines(lists, w, state); f.err) return f;
  std::vector<std::uint64_t> mine;
  if (int err = line_hashes(working, mine))
    return {"Can't read working.new", working, err};
  const LeftoverVerdict v = judge_leftover(mine, state);
  // A spare copy of a list here is one whatever the others hold; any other
  // verdict needs every list known.
  if (v.rule != LeftoverRule::spare)
    for (const Place& list : lists)
      if (list.unlisted) return unlisted_place(list, folder);
  const std::string list =
      v.rule == LeftoverRule::keep ? "" : lists[v.list].path();
  sys::Failure f;
  switch (v.rule) {
    case LeftoverRule::spare:
      if ((f = gone(folder, working, "a spare copy of " + list)).err == 0)
        notices.push_back("removed " + working + ", a spare copy of " + list +
                          " left by an interrupted addition");
      return f;
    case LeftoverRule::put_back:
      if (int err = sys::rename_new(working, list))
        return {"Can't put working.new back as " + list, working, err};
      if ((f = synced(folder, "Put " + working + " back as " + list)).err == 0)
        notices.push_back("put " + working + " back as " + list +
                          ": an addition to it was stopped midway");
      return f;
    case LeftoverRule::merge:
      return merge_back(folder, working, lists[v.list], state[v.list].lines,
                        notices);
    case LeftoverRule::keep:
      break;
  }
  notices.push_back("kept " + working +
                    ": it holds names, and there is no list here to put "
                    "them back into");
  return {};
}

}  // namespace

// --- a run's hold on its folders ------------------------------------------

void Session::locate_all() {
  errors_[0] = locate(List::first, places_[0]);
  errors_[1] = locate(List::last, places_[1]);
}

std::vector<std::string> Session::folders() const {
  return {".", places_[0].folder, places_[1].folder};
}

sys::Failure Session::need_locks(const Work& work,
                                 std::vector<std::string>& notices) {
  const std::vector<std::string> folders = this->folders();
  auto unlockable = [&](const std::string& folder, int err) {
    return sys::Failure("Can't lock the folder " + folder_shown(folder), folder,
                        err);
  };
  sys::FileInfo startup;  // the startup lists' folder, missing for none
  if (const std::string data = sys::startup_folder(); !data.empty())
    if (int err = sys::look_through(data, startup))
      return unlockable(folders[0], err);
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const bool game = i == 0;
    const bool own = i > 0 && work.adding && places_[i - 1].list == work.list;
    if (!game && work.adding && !own) continue;
    sys::FileInfo id;
    if (int err = sys::look_through(folders[i], id))
      return unlockable(folders[i], err);
    const bool in_startup = sys::same_file(id, startup);
    // Run in the startup lists' folder itself, the run would write there.
    if (game && in_startup)
      return {"Can't work in " + folder_shown(".") +
                  ": it holds the startup lists, which VARNIKO reads and "
                  "never changes",
              folder_shown("."), EPERM, 0,
              "Copy them into the game's folder and run VARNIKO there."};
    // The startup lists are read where they are, never locked or changed.
    if (in_startup) {
      if (own)
        return refuse_unchangeable(places_[i - 1], work.removing, true, EPERM,
                                   places_[i - 1].path());
      if (!work.remaking) note_left(folders[i], true, notices);
      continue;
    }
    // Only a run that reads the list there may go on without the lock,
    // and it leaves what waits in a folder it can't change.
    const bool or_unlocked = !game && !own && !work.remaking;
    bool exclusive = !or_unlocked;
    if (or_unlocked && has_working_files(folders[i])) {
      exclusive = !cannot_make_lock(sys::can_write(folders[i]));
      if (!exclusive) note_left(folders[i], false, notices);
    }
    if (int err = locks_.need(folders[i], exclusive, or_unlocked))
      // A folder a link leads to that is not there: nothing to lock.
      if (game || err != ENOENT) return unlockable(folders[i], err);
  }
  if (!shell_folder_.empty())
    if (int err = locks_.need(shell_folder_, true); err && err != ENOENT)
      return unlockable(shell_folder_, err);
  return {};
}

sys::Failure Session::take_locks(const Work& work, int wait_ms,
                                 const std::function<void()>& on_wait) {
  sys::Failure f;
  if (locks_.take(wait_ms, on_wait, f)) return {};
  const std::string folder = sys::folder_of(f.file);
  const Place& own = place(work.list);
  if (work.adding && cannot_make_lock(f.err) && !same_folder(folder, ".") &&
      same_folder(folder, own.folder))
    return refuse_unchangeable(own, work.removing, false, f.err, f.file);
  return lock_failure(doing(work), f);
}

sys::Failure Session::look(List list, sys::FileInfo& info) const {
  const Place& p = place(list);
  if (int err = errors_[list == List::first ? 0 : 1])
    return {
        p.shown + (err == ENOENT ? " is a link to a file that does not exist"
                                 : " is a link that leads to no file"),
        p.shown, err};
  if (int err = sys::look(p.path(), info)) return {"", p.path(), err};
  if (info.kind == sys::Kind::missing || info.kind == sys::Kind::regular)
    return {};
  return {p.shown + " is not a regular file", p.path(), sys::kNotRegular};
}

sys::Failure Session::open(const Work& work, int wait_ms,
                           const std::function<void()>& on_wait,
                           std::vector<std::string>& notices) {
  locate_all();
  sys::Failure f = unlisted_needed(places_, work);
  if (f.err || (f = need_locks(work, notices)).err ||
      (f = take_locks(work, wait_ms, on_wait)).err)
    return f;
  // What waits in a folder read without its lock is said; every folder
  // held exclusively is put right, with the lists that lie in it, once.
  for (const Place& list : places_)
    if (locks_.hold(list.folder) == Locks::Hold::unlocked)
      note_left(list.folder, false, notices);
  // A change of lists that a stopped run left, finished or undone first:
  // the working files it names are no leftovers.
  if ((f = settle_change(notices)).err) return f;
  std::vector<std::string> done;
  for (const std::string& folder : folders()) {
    if (locks_.hold(folder) != Locks::Hold::alone) continue;
    if (std::any_of(done.begin(), done.end(), [&](const std::string& d) {
          return same_folder(d, folder);
        }))
      continue;
    done.push_back(folder);
    std::vector<Place> here;
    for (const Place& p : places_)
      if (same_folder(p.folder, folder)) here.push_back(p);
    if ((f = recover(folder, here, work.keep, notices)).err) return f;
  }
  locate_all();  // a list put back may end a link that led nowhere
  return unlisted_needed(places_, work);
}

}  // namespace names
