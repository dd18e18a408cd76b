#include "names/recovery.h"

#include <algorithm>
#include <cerrno>

#include "names/merge.h"

namespace names {

namespace {

// One hash per line, so that lines of any length compare in flat memory:
// of its bytes as they read, its line feed included.
std::uint64_t line_hash(ListReader& in, bool& got, std::string* text) {
  std::uint64_t hash = 1469598103934665603ull;
  if (text) text->clear();
  ListLine part;
  got = false;
  while (in.next(part)) {
    got = true;
    for (unsigned char c : part.bytes) hash = (hash ^ c) * 1099511628211ull;
    if (text) text->append(part.bytes.data(), part.bytes.size());
    if (part.last) break;
  }
  if (got) {
    hash = (hash ^ '\n') * 1099511628211ull;
    if (text) *text += '\n';
  }
  return hash;
}

// The sorted hashes of a file's lines; false with err when it cannot be
// read.
bool line_hashes(const std::string& path, std::vector<std::uint64_t>& out,
                 int& err) {
  out.clear();
  ListFile f;
  if ((err = f.open(path)) != 0) return false;
  ListReader& in = f.reader();
  for (;;) {
    bool got;
    std::uint64_t h = line_hash(in, got, nullptr);
    if (!got) break;
    out.push_back(h);
  }
  if ((err = in.error()) != 0) return false;
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return true;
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

// Rule 1: working.new is a spare copy of list.
void remove_spare(const std::string& folder, const std::string& working,
                  const Place& list, Recovery& r) {
  if (int err = sys::remove_file(working); err && err != ENOENT) {
    r.refusal =
        "\nCan't remove working.new, a spare copy of " + list.path() + "\n";
    r.failure = {err, working};
    return;
  }
  sys::sync_folder(folder);
  r.notices.push_back("removed " + working + ", a spare copy of " +
                      list.path() + " left by an interrupted addition");
}

// Rule 2: working.new is the missing list, moved aside.
void put_back(const std::string& folder, const std::string& working,
              const Place& list, Recovery& r) {
  if (int err = sys::rename_new(working, list.path())) {
    r.refusal = "\nCan't put working.new back as " + list.path() + "\n";
    r.failure = {err, working};
    return;
  }
  sys::sync_folder(folder);
  r.notices.push_back("put " + working + " back as " + list.path() +
                      ": an addition to it was stopped midway");
}

// The lines of working.new whose hash the list lacks, in byte order,
// once each.
int missing_lines(const std::string& working,
                  const std::vector<std::uint64_t>& have,
                  std::vector<std::string>& entries) {
  ListFile f;
  if (int err = f.open(working)) return err;
  ListReader& reader = f.reader();
  std::string text;
  for (;;) {
    bool got;
    std::uint64_t h = line_hash(reader, got, &text);
    if (!got) break;
    if (!std::binary_search(have.begin(), have.end(), h))
      entries.push_back(text);
  }
  if (reader.error()) return reader.error();
  std::sort(entries.begin(), entries.end());
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  return 0;
}

// Rule 3: the names of working.new that list lacks are merged into it,
// then working.new goes.
void merge_back(const std::string& folder, const std::string& working,
                const Place& list, const std::vector<std::uint64_t>& have,
                Recovery& r) {
  const std::string where = list.path();
  std::vector<std::string> entries;
  if (int err = missing_lines(working, have, entries)) {
    r.refusal = "\nCan't read working.new\n";
    r.failure = {err, working};
    return;
  }
  Replacement rep(list, false);
  Replacement::Step step = Replacement::Step::aside;
  Failure f;
  bool done = false;
  if (rep.begin(f, step) == 0) {
    CrlfWriter out(rep.out());
    CrlfSink sink{out};
    TableEntries from(entries);
    const MergeResult m = merge_entries(rep.old(), from, sink, [] {});
    int err = 0;
    switch (m.stop) {
      case MergeStop::none:
        if ((err = out.finish()) != 0) f = {err, rep.temp()};
        break;
      case MergeStop::write:
        f = {err = out.error() ? out.error() : EIO, rep.temp()};
        break;
      case MergeStop::read:
        f = {err = rep.old()->error(), where};
        break;
      case MergeStop::cr_break:
      case MergeStop::after_ctrl_z:
        // Its text would change: the names wait in working.new.
        f = {err = sys::kChanged, where};
        break;
    }
    done = !err && rep.commit(f) == 0;
  }
  if (!done && rep.state() == Replacement::State::placed) {
    r.refusal = "\nThe names of working.new are back in " + where +
                ", but its folder can't be synced; working.new is kept\n";
    r.failure = f;
    return;
  }
  if (!done) {
    rep.undo();

    r.refusal = "\nCan't put the names of working.new back into " + where +
                "; both are left as they were\n";
    r.failure = f;
    return;
  }
  if (int err = sys::remove_file(working); err && err != ENOENT) {
    r.refusal =
        "\nCan't remove working.new, whose names are now in " + where + "\n";
    r.failure = {err, working};
    return;
  }
  sys::sync_folder(folder);
  r.notices.push_back(std::to_string(entries.size()) +
                      (entries.size() == 1 ? " name" : " names") + " of " +
                      working + " that " + where + " lacked put back into it");
}

}  // namespace

Recovery recover(const std::string& folder, const std::vector<Place>& lists,
                 const sys::FileInfo& keep) {
  Recovery r;
  const std::string working = sys::join(folder, kWorkingNew);
  for (const char* name : {kWorkingTmp, kWorkingTmp2}) {
    const std::string temp = sys::join(folder, name);
    sys::FileInfo tmp;
    if (sys::look(temp, tmp) != 0 || tmp.kind != sys::Kind::regular ||
        sys::same_file(tmp, keep))
      continue;
    if (sys::remove_file(temp) == 0)
      r.notices.push_back("removed " + temp +
                          ", a new list that an interrupted addition never "
                          "put in place");
  }

  sys::FileInfo w;
  if (sys::look(working, w) != 0 || w.kind == sys::Kind::missing ||
      sys::same_file(w, keep))
    return r;
  if (w.kind != sys::Kind::regular) {
    r.refusal = "\n" + working + " is not a regular file\n";
    r.failure = {sys::kNotRegular, working};
    return r;
  }
  // Only lists that are files, or missing, can judge it.
  for (const Place& list : lists) {
    sys::FileInfo info;
    sys::look(list.path(), info);
    if (info.kind == sys::Kind::missing || info.kind == sys::Kind::regular)
      continue;
    r.refusal = "\n" + list.shown +
                " is not a regular file, so the names that an interrupted "
                "addition left in working.new can't be put back; they wait "
                "there\n";
    r.failure = {sys::kNotRegular, list.path()};
    return r;
  }
  std::vector<std::uint64_t> mine;
  if (!line_hashes(working, mine, r.failure.err)) {
    r.refusal = "\nCan't read working.new\n";
    r.failure.file = working;
    return r;
  }
  // What each list holds; one that is neither missing nor readable
  // shares nothing.
  std::vector<ListLines> state(lists.size());
  for (std::size_t k = 0; k < lists.size(); ++k) {
    sys::FileInfo info;
    sys::look(lists[k].path(), info);
    state[k].missing = info.kind == sys::Kind::missing;
    state[k].same_file = sys::same_file(info, w);
    int err;
    if (info.kind == sys::Kind::regular)
      line_hashes(lists[k].path(), state[k].lines, err);
  }
  LeftoverVerdict v = judge_leftover(mine, state);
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

bool has_working_files(const std::string& folder) {
  for (const char* name : {kWorkingNew, kWorkingTmp, kWorkingTmp2}) {
    sys::FileInfo f;
    sys::look(sys::join(folder, name), f);
    if (f.kind != sys::Kind::missing) return true;
  }
  return false;
}

// Refuses a list that can't be looked for (see Place::unlisted): true,
// with result's refusal and failure, when p is one.
bool refused_unlisted(const Place& p, Recovery& result) {
  if (!p.unlisted) return false;
  result.refusal = unlisted_message(list_names(p.list).display);
  const std::string full = sys::full_path(".");
  result.failure = {p.unlisted, full.empty() ? "." : full};
  return true;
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

bool same_folder(const std::string& a, const std::string& b) {
  sys::FileInfo x, y;
  sys::look_through(a, x);
  sys::look_through(b, y);
  return sys::same_file(x, y);
}

}  // namespace

bool Session::open(const Work& work, int wait_ms,
                   const std::function<void()>& on_wait, Recovery& result) {
  locate_all();
  if (refused_unlisted(places_, work, result)) return false;
  std::vector<std::string> folders = {"."};
  for (const Place& p : places_) folders.push_back(p.folder);
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const bool game = i == 0;
    const bool own = i > 0 && work.adding && places_[i - 1].list == work.list;
    if (!game && work.adding && !own) continue;
    bool exclusive = game || own || has_working_files(folders[i]);
    if (int err = locks_.need(folders[i], exclusive)) {
      // A folder a link leads to that is not there: nothing to lock.
      if (!game && err == ENOENT) continue;
      result.refusal = "\nCan't lock the folder " + folders[i] + "\n";
      result.failure = {err, folders[i]};
      return false;
    }
  }
  if (!shell_folder_.empty()) {
    int err = locks_.need(shell_folder_, true);
    if (err && err != ENOENT) {
      result.refusal = "\nCan't lock the folder " + shell_folder_ + "\n";
      result.failure = {err, shell_folder_};
      return false;
    }
  }
  std::string failed;
  if (int err = locks_.take(wait_ms, on_wait, failed)) {
    result.refusal = lock_refusal(failed, err);
    result.lock_failed = result.refusal.empty();
    if (result.lock_failed)
      result.refusal =
          "\nCan't lock the folder: " + failed + " can't be made\n";
    result.failure = {err, failed};
    return false;
  }
  // Every folder held exclusively, with the lists that lie in it.
  std::vector<std::string> done;
  for (const std::string& folder : folders) {
    if (!locks_.exclusive(folder)) continue;
    bool seen = false;
    for (const std::string& d : done) seen = seen || same_folder(d, folder);
    if (seen) continue;
    done.push_back(folder);
    std::vector<Place> here;
    for (const Place& p : places_)
      if (same_folder(p.folder, folder)) here.push_back(p);
    // A leftover is judged by which lists are there: none may be unknown.
    sys::FileInfo w;
    sys::look(sys::join(folder, kWorkingNew), w);
    if (w.kind != sys::Kind::missing)
      for (const Place& p : here)
        if (refused_unlisted(p, result)) return false;
    Recovery r = recover(folder, here, work.keep);
    result.notices.insert(result.notices.end(), r.notices.begin(),
                          r.notices.end());
    if (!r.refusal.empty()) {
      result.refusal = r.refusal;
      result.failure = r.failure;
      return false;
    }
  }
  locate_all();  // a list put back may end a link that led nowhere
  return !refused_unlisted(places_, work, result);
}

}  // namespace names
