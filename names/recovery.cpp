#include "names/recovery.h"

#include <algorithm>
#include <cerrno>

#include "names/merge.h"
#include "sys/program.h"

namespace names {

namespace {

// Refuses with text: the step on file failed with err. False.
bool refuse(Recovery& r, std::string text, int err, const std::string& file) {
  r.refusal = std::move(text);
  r.failure = {err, file};
  return false;
}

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

std::size_t shared(const std::vector<std::uint64_t>& a,
                   const std::vector<std::uint64_t>& b) {
  std::size_t n = 0;
  for (std::uint64_t h : a)
    if (std::binary_search(b.begin(), b.end(), h)) ++n;
  return n;
}

}  // namespace

LeftoverVerdict judge_leftover(const std::vector<std::uint64_t>& mine,
                               const std::vector<ListLines>& lists) {
  LeftoverVerdict v;
  std::size_t missing = 0, owner = 0, best_shared = 0;
  bool any = false;
  for (std::size_t k = 0; k < lists.size(); ++k) {
    const ListLines& l = lists[k];
    if (l.missing) {
      ++missing;
      owner = k;
      continue;
    }
    std::size_t n = shared(mine, l.lines);
    if (l.same_file || n == mine.size()) return {LeftoverRule::spare, k};
    if (!any || n > best_shared) {
      any = true;
      best_shared = n;
      v.list = k;
    }
  }
  if (missing == 1) return {LeftoverRule::put_back, owner};
  v.rule = any ? LeftoverRule::merge : LeftoverRule::keep;
  return v;
}

namespace {

// Removes working.new, which why says what it is; false when it can't.
bool gone(const std::string& folder, const std::string& working,
          const std::string& why, Recovery& r) {
  if (int err = sys::remove_file(working); err && err != ENOENT)
    return refuse(r, "\nCan't remove working.new, " + why + "\n", err, working);
  sys::sync_folder(folder);
  return true;
}

// Rule 1: working.new is a spare copy of list.
void remove_spare(const std::string& folder, const std::string& working,
                  const Place& list, Recovery& r) {
  if (gone(folder, working, "a spare copy of " + list.path(), r))
    r.notices.push_back("removed " + working + ", a spare copy of " +
                        list.path() + " left by an interrupted addition");
}

// Rule 2: working.new is the missing list, moved aside.
void put_back(const std::string& folder, const std::string& working,
              const Place& list, Recovery& r) {
  if (int err = sys::rename_new(working, list.path())) {
    refuse(r, "\nCan't put working.new back as " + list.path() + "\n", err,
           working);
    return;
  }
  sys::sync_folder(folder);
  r.notices.push_back("put " + working + " back as " + list.path() +
                      ": an addition to it was stopped midway");
}

// Rule 3: the names of working.new that list lacks are merged into it,
// then working.new goes.
void merge_back(const std::string& folder, const std::string& working,
                const Place& list, const std::vector<std::uint64_t>& have,
                Recovery& r) {
  const std::string where = list.path();
  // The lines of working.new whose hash the list lacks, in byte order,
  // once each.
  std::vector<std::string> entries;
  if (int err = read_lines(
          working, true, [&](std::uint64_t h, const std::string& text) {
            if (!std::binary_search(have.begin(), have.end(), h))
              entries.push_back(text);
          })) {
    refuse(r, "\nCan't read working.new\n", err, working);
    return;
  }
  std::sort(entries.begin(), entries.end());
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  Change rep;
  rep.add(list, Keep::none, kWorkingTmp);
  Change::Step step = Change::Step::aside;
  Failure f;
  bool done = false;
  std::uint64_t text_line = 0;  // a line whose text the merge would change
  if (rep.begin(f, step) == 0) {
    CrlfWriter out(rep.out(0));
    CrlfSink sink{out};
    TableEntries from(entries);
    const MergeResult m = merge_entries(rep.old(0), from, sink, [] {});
    int err = 0;
    switch (m.stop) {
      case MergeStop::none:
        if ((err = out.finish()) != 0) f = {err, rep.temp(0)};
        break;
      case MergeStop::write:
        f = {err = out.error() ? out.error() : EIO, rep.temp(0)};
        break;
      case MergeStop::read:
        f = {err = rep.old(0)->error(), where};
        break;
      case MergeStop::cr_break:
      case MergeStop::after_ctrl_z:
      case MergeStop::open_whole:
        // Its text would change: the names wait in working.new.
        text_line = m.line ? m.line : 1;
        err = m.stop == MergeStop::cr_break ? 1 : 2;
        break;
    }
    done = !err && rep.commit(f) == 0;
    if (text_line) {
      rep.undo();
      refuse(r,
             "\nCan't put the names of working.new back into " + where +
                 (err == 1 ? ": a line of it ends with CR alone"
                           : ": it holds text after a Ctrl-Z") +
                 ", which a merge would change; both are left as they "
                 "were\n",
             err == 1 ? sys::kCrAlone : sys::kAfterCtrlZ,
             where + ":" + std::to_string(text_line));
      return;
    }
  }
  if (!done && rep.state() == Change::State::placed) {
    refuse(r,
           "\nThe names of working.new are back in " + where +
               ", but its folder can't be synced; working.new is kept, and "
               "the next run that reads or changes the list removes it\n",
           f.err, f.file);
    return;
  }
  if (!done) {
    rep.undo();
    refuse(r,
           "\nCan't put the names of working.new back into " + where +
               "; both are left as they were, and the next run that reads "
               "or changes the list tries again\n",
           f.err, f.file);
    return;
  }
  if (gone(folder, working, "whose names are now in " + where, r))
    r.notices.push_back(std::to_string(entries.size()) +
                        (entries.size() == 1 ? " name" : " names") + " of " +
                        working + " that " + where +
                        " lacked put back into it");
}

}  // namespace

Recovery recover(const std::string& folder, const std::vector<Place>& lists,
                 const sys::FileInfo& keep) {
  Recovery r;
  const std::string working = sys::join(folder, kWorkingNew);
  for (const char* name : {kWorkingTmp, kWorkingTmp2}) {
    const std::string temp = sys::join(folder, name);
    sys::FileInfo tmp;
    if (int err = sys::look(temp, tmp)) {
      refuse(r, "\nCan't look for " + temp + "\n", err, temp);
      return r;
    }
    if (tmp.kind != sys::Kind::regular || sys::same_file(tmp, keep)) continue;
    if (sys::remove_file(temp) == 0)
      r.notices.push_back("removed " + temp +
                          ", a new list that an interrupted run never put "
                          "in place");
  }

  sys::FileInfo w;
  if (int err = sys::look(working, w)) {
    refuse(r, "\nCan't look for " + working + "\n", err, working);
    return r;
  }
  if (w.kind == sys::Kind::missing || sys::same_file(w, keep)) return r;
  if (w.kind != sys::Kind::regular) {
    refuse(r, "\n" + working + " is not a regular file\n", sys::kNotRegular,
           working);
    return r;
  }
  // Only lists that are files, or missing, can judge it.
  for (const Place& list : lists) {
    sys::FileInfo info;
    if (int err = sys::look(list.path(), info)) {
      refuse(r, "\nCan't look at " + list.path() + "\n", err, list.path());
      return r;
    }
    if (info.kind == sys::Kind::missing || info.kind == sys::Kind::regular)
      continue;
    refuse(r,
           "\n" + list.shown +
               " is not a regular file, so the names that an interrupted "
               "addition left in working.new can't be put back; they wait "
               "there\n",
           sys::kNotRegular, list.path());
    return r;
  }
  std::vector<std::uint64_t> mine;
  if (int err = line_hashes(working, mine)) {
    refuse(r, "\nCan't read working.new\n", err, working);
    return r;
  }
  // What each list holds; one that can't be read stops the judgement, as
  // it would judge the leftover on lines it never saw.
  std::vector<ListLines> state(lists.size());
  for (std::size_t k = 0; k < lists.size(); ++k) {
    sys::FileInfo info;
    if (int err = sys::look(lists[k].path(), info)) {
      refuse(r, "\nCan't look at " + lists[k].path() + "\n", err,
             lists[k].path());
      return r;
    }
    // One that can't be looked for (see Place::unlisted) is neither there
    // nor missing: it holds nothing known.
    state[k].missing = !lists[k].unlisted && info.kind == sys::Kind::missing;
    state[k].same_file = sys::same_file(info, w);
    if (info.kind == sys::Kind::regular)
      if (int err = line_hashes(lists[k].path(), state[k].lines)) {
        refuse(r, "\nCan't read " + lists[k].path() + "\n", err,
               lists[k].path());
        return r;
      }
  }
  LeftoverVerdict v = judge_leftover(mine, state);
  // A spare copy of a list here is one whatever the others hold; any other
  // verdict needs every list known.
  if (v.rule != LeftoverRule::spare)
    for (const Place& list : lists)
      if (list.unlisted) {
        const std::string full = sys::full_path(folder);
        refuse(r, unlisted_message(list_names(list.list).display, list.unlisted),
               list.unlisted, full.empty() ? folder : full);
        return r;
      }
  switch (v.rule) {
    case LeftoverRule::spare:
      remove_spare(folder, working, lists[v.list], r);
      break;
    case LeftoverRule::put_back:
      put_back(folder, working, lists[v.list], r);
      break;
    case LeftoverRule::merge:
      merge_back(folder, working, lists[v.list], state[v.list].lines, r);
      break;
    case LeftoverRule::keep:
      r.notices.push_back("kept " + working +
                          ": it holds names, and there is no list here to "
                          "put them back into");
      break;
  }
  return r;
}

// --- a run's hold on its folders ------------------------------------------

void Session::locate_all() {
  errors_[0] = locate(List::first, places_[0]);
  errors_[1] = locate(List::last, places_[1]);
}

namespace {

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

// Refuses a list that can't be looked for (see Place::unlisted): true,
// with result's refusal and failure, when p is one.
bool refused_unlisted(const Place& p, Recovery& result) {
  if (!p.unlisted) return false;
  const std::string full = sys::full_path(".");
  return !refuse(result, unlisted_message(list_names(p.list).display, p.unlisted),
                 p.unlisted, full.empty() ? "." : full);
}

// The same for the lists the work needs: an addition its own, a build
// both.
bool refused_unlisted(const Place (&places)[2], const Session::Work& work,
                      Recovery& result) {
  for (const Place& p : places)
    if ((!work.adding || p.list == work.list) && refused_unlisted(p, result))
      return true;
  return false;
}

// An addition refused because its list lies where no run may change it:
// the startup lists' folder (startup), or one whose lock file cannot be
// made. Names that folder and, where it is not the game folder, says to
// put a copy in the game folder instead.
bool refuse_unchangeable(const Place& p, bool startup, int err,
                         const std::string& file, Recovery& result) {
  const char* display = list_names(p.list).display;
  const std::string folder = folder_shown(p.folder);
  std::string text = std::string("\nCan't add names: ") + display +
                     (startup ? " is the startup list in " : " lies in ") +
                     folder +
                     (startup ? ", which VARNIKO reads and never changes\n"
                              : ", a folder that can't be locked\n");
  if (!same_folder(p.folder, "."))
    text += std::string("Put a copy of it in the game folder in place of ") +
            p.shown + " and add the names there.\n";
  return refuse(result, text, err, file);
}

// What a run leaves in a folder it reads without holding it (the startup
// lists' folder, or one whose lock file can't be made): each working file
// there waits for the folder's owner, and a notice says so.
void note_left(const std::string& folder, bool startup, Recovery& result) {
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
    if (std::find(result.notices.begin(), result.notices.end(), note) ==
        result.notices.end())
      result.notices.push_back(note);
  }
}

// Whether folder is the startup lists' folder (none where startup is
// empty); 0, or the error of looking at either.
int is_startup(const std::string& folder, const std::string& startup,
               bool& yes) {
  yes = false;
  if (startup.empty()) return 0;
  sys::FileInfo a, b;
  if (int err = sys::look_through(folder, a)) return err;
  if (int err = sys::look_through(startup, b)) return err;
  yes = sys::same_file(a, b);
  return 0;
}

}  // namespace

namespace {

bool settle(Recovery& result) {
  Settled s = settle_change();
  result.notices.insert(result.notices.end(), s.notices.begin(),
                        s.notices.end());
  if (s.refusal.empty()) return true;
  return refuse(result, s.refusal, s.failure.err, s.failure.file);
}

}  // namespace

std::vector<std::string> Session::folders() const {
  return {".", places_[0].folder, places_[1].folder};
}

bool Session::need_locks(const Work& work, Recovery& result) {
  const std::string startup = sys::startup_folder();
  const std::vector<std::string> folders = this->folders();
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const bool game = i == 0;
    const bool own = i > 0 && work.adding && places_[i - 1].list == work.list;
    if (!game && work.adding && !own) continue;
    bool in_startup = false;
    if (int err = is_startup(folders[i], startup, in_startup))
      return refuse(
          result, "\nCan't lock the folder " + folder_shown(folders[i]) + "\n",
          err, folders[i]);
    // Run in the startup lists' folder itself, the run would write there.
    if (game && in_startup)
      return refuse(result,
                    "\nCan't work in " + folder_shown(".") +
                        ": it holds the startup lists, which VARNIKO reads "
                        "and never changes\nCopy them into the game's folder "
                        "and run VARNIKO there.\n",
                    EPERM, folder_shown("."));
    // The startup lists are read where they are, never locked or changed.
    if (in_startup) {
      if (own)
        return refuse_unchangeable(places_[i - 1], true, EPERM,
                                   places_[i - 1].path(), result);
      if (!work.remaking) note_left(folders[i], true, result);
      continue;
    }
    // Only a run that reads the list there may go on without the lock,
    // and it leaves what waits in a folder it can't change.
    const bool or_unlocked = !game && !own && !work.remaking;
    bool exclusive = game || own || work.remaking;
    if (!exclusive && has_working_files(folders[i])) {
      exclusive = !cannot_make_lock(sys::can_write(folders[i]));
      if (!exclusive) note_left(folders[i], false, result);
    }
    if (int err = locks_.need(folders[i], exclusive, or_unlocked)) {
      // A folder a link leads to that is not there: nothing to lock.
      if (!game && err == ENOENT) continue;
      return refuse(
          result, "\nCan't lock the folder " + folder_shown(folders[i]) + "\n",
          err, folders[i]);
    }
  }
  if (!shell_folder_.empty()) {
    int err = locks_.need(shell_folder_, true);
    if (err && err != ENOENT)
      return refuse(
          result,
          "\nCan't lock the folder " + folder_shown(shell_folder_) + "\n", err,
          shell_folder_);
  }
  return true;
}

bool Session::take_locks(const Work& work, int wait_ms,
                         const std::function<void()>& on_wait,
                         Recovery& result) {
  std::string failed;
  const int err = locks_.take(wait_ms, on_wait, failed);
  if (err == 0) return true;
  result.failure = {err, failed};
  const std::string folder = sys::folder_of(failed);
  result.refusal = lock_refusal(failed, err);
  if (!result.refusal.empty()) return false;
  const Place& own = place(work.list);
  if (work.adding && cannot_make_lock(err) && !same_folder(folder, ".") &&
      same_folder(folder, own.folder))
    return refuse_unchangeable(own, false, err, failed, result);
  result.lock_failed = true;
  result.locked_out = folder_shown(folder);
  result.refusal = "\nCan't lock the folder " + result.locked_out + ": " +
                   failed + " can't be made\n";
  return false;
}

bool Session::open(const Work& work, int wait_ms,
                   const std::function<void()>& on_wait, Recovery& result) {
  locate_all();
  if (refused_unlisted(places_, work, result)) return false;
  if (!need_locks(work, result) || !take_locks(work, wait_ms, on_wait, result))
    return false;
  // What waits in a folder read without its lock is said; every folder
  // held exclusively is put right, with the lists that lie in it, once.
  for (const Place& list : places_)
    if (locks_.unlocked(list.folder)) note_left(list.folder, false, result);
  // A change of lists that a stopped run left, finished or undone first:
  // the working files it names are no leftovers.
  if (!settle(result)) return false;
  std::vector<std::string> done;
  for (const std::string& folder : folders()) {
    if (!locks_.exclusive(folder) || locks_.unlocked(folder)) continue;
    if (std::any_of(done.begin(), done.end(), [&](const std::string& d) {
          return same_folder(d, folder);
        }))
      continue;
    done.push_back(folder);
    std::vector<Place> here;
    for (const Place& p : places_)
      if (same_folder(p.folder, folder)) here.push_back(p);
    Recovery r = recover(folder, here, work.keep);
    result.notices.insert(result.notices.end(), r.notices.begin(),
                          r.notices.end());
    if (!r.refusal.empty())
      return refuse(result, r.refusal, r.failure.err, r.failure.file);
  }
  locate_all();  // a list put back may end a link that led nowhere
  return !refused_unlisted(places_, work, result);
}

}  // namespace names
