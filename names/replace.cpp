/*
 * Replaces a list through a working file beside it and puts right what an interrupted replace
 * left, under locks on the folders concerned. Session::open() drives the recovery: it locates both
 * lists, notes the folders in Locks, takes the locks in one go, then runs recover() on those held
 * exclusively. recover() compares line hashes, lets judge_leftover() choose a rule, and for a
 * merge uses Replacement itself. A Replacement goes through begin(), writing to its output, then
 * commit() or undo(); its flags record which working files it made, so that cleaning up touches no
 * others. check_list() and list_encoding() read a list without changing it.
 */
#include "names/replace.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <tuple>

namespace names {

// Fills in both the name as seen from the game folder (shown) and where the file really lies
// (folder and name). They differ when the list is a link: working files are then made beside the
// link's target, and the rename replaces the target while the link stays. The result is the error
// of following links, 0 when the list is no link.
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

// --- locks -------------------------------------------------------------

struct Locks::Entry {
  // The spelling given first for this folder. It is used to open the lock file and in messages,
  // never to tell folders apart.
  std::string folder;
  // The folder's identity. Two paths that lead to the same folder share one entry, so a run
  // doesn't compete with itself for a lock.
  sys::FileInfo id;
  bool exclusive;
  sys::FolderLock lock;
};

Locks::Locks() = default;
Locks::~Locks() = default;

// Only notes the folder; nothing is locked until take(). Every folder must therefore be named
// before take() is called, as open() does.
int Locks::need(const std::string& folder, bool exclusive) {
  sys::FileInfo id;
  if (int err = sys::look_through(folder, id)) return err;
  if (id.kind == sys::Kind::missing) return ENOENT;
  for (auto& e : entries_)
    if (sys::same_file(e->id, id)) {
      // A later shared need doesn't weaken an earlier exclusive one: exclusive then shared stays
      // exclusive, and shared then exclusive becomes exclusive.
      e->exclusive = e->exclusive || exclusive;
      return 0;
    }
  entries_.push_back(
      std::unique_ptr<Entry>(new Entry{folder, id, exclusive, {}}));
  return 0;
}

// Answers from what need() noted, so it speaks of a held lock only after take() has returned 0.
bool Locks::exclusive(const std::string& folder) const {
  sys::FileInfo id;
  sys::look_through(folder, id);
  for (const auto& e : entries_)
    if (sys::same_file(e->id, id)) return e->exclusive;
  return false;
}

// Takes the noted locks one after another, trying again every 50 ms while another run holds one.
// wait_ms is not a time limit: it is the wait after which on_wait is called, once for all folders
// together, and the waiting then goes on. With wait_ms 120 the tries come after 0, 50, 100 and 150
// ms of sleep, and the fourth failure calls on_wait.
int Locks::take(int wait_ms, const std::function<void()>& on_wait,
                std::string& failed) {
  constexpr int kRetryMs = 50;
  // One order for all runs, by device and inode. If one run held A and waited for B while another
  // held B and waited for A, neither would ever go on; the paths can't give this order, since runs
  // may spell them differently.
  std::sort(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
    return std::tie(a->id.device, a->id.inode) <
           std::tie(b->id.device, b->id.inode);
  });
  int waited = 0;
  bool told = false;
  for (auto& e : entries_) {
    for (;;) {
      int err = e->lock.try_lock(e->folder, e->exclusive);
      if (err == 0) break;
      // EWOULDBLOCK means that someone else holds the lock. Any other error won't pass by waiting,
      // so the locks already taken are let go and the caller gets the lock file's name.
      if (err != EWOULDBLOCK) {
        failed = sys::join(e->folder, "varniko.lck");
        release();
        return err;
      }
      if (waited >= wait_ms && !told) {
        on_wait();
        told = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMs));
      waited += kRetryMs;
    }
  }
  return 0;
}

void Locks::release() {
  for (auto& e : entries_) e->lock.release();
}

// An empty result means that the error has no special text here. Session::open() relies on that:
// it then sets lock_failed and words the refusal itself.
std::string lock_refusal(const std::string& lock_file, int err) {
  if (err != sys::kNotRegular && err != EISDIR) return "";
  return "\nCan't lock the folder: " + lock_file +
         " is not a regular file\nMove it away: VARNIKO then makes a new "
         "one.\n";
}

// --- the check before names are taken ------------------------------------

void TextCheck::feed(const char* p, std::size_t n) {
  // The flags outlive the call, so a file may be fed in pieces cut anywhere. Up to the first
  // Ctrl-Z (0x1A) line ends are noted; the rest of that piece, and every later piece, goes to the
  // loop below.
  if (!after_z_) {
    const char* z = static_cast<const char*>(std::memchr(p, 0x1A, n));
    std::size_t k = z ? static_cast<std::size_t>(z - p) : n;
    if (!lf_ && std::memchr(p, '\n', k)) lf_ = true;
    if (!cr_ && std::memchr(p, '\r', k)) cr_ = true;
    if (!z) return;
    after_z_ = true;
    p += k + 1;
    n -= k + 1;
  }
  // Line ends after the Ctrl-Z are harmless: "A", CR, LF, Ctrl-Z, CR, LF gives the verdict none,
  // while a letter after the Ctrl-Z gives after_ctrl_z.
  for (std::size_t i = 0; i < n && !text_after_z_; ++i)
    if (p[i] != '\r' && p[i] != '\n') text_after_z_ = true;
}

Unmergeable TextCheck::verdict() const {
  if (text_after_z_) return Unmergeable::after_ctrl_z;
  // A single LF before the Ctrl-Z is enough to clear this, even when other lines end in CR alone.
  if (cr_ && !lf_) return Unmergeable::cr_only;
  return Unmergeable::none;
}

namespace {

// A file open for reading, closed when it goes.
struct Reading {
  explicit Reading(const std::string& path)
      : err(sys::open_read(path, h, info)) {}
  // The handle is closed here, so a FileSource built on it must not be used once the Reading is
  // gone.
  ~Reading() {
    if (err == 0) sys::close_file(h);
  }
  Reading(const Reading&) = delete;
  Reading& operator=(const Reading&) = delete;
  // h and info must stay declared before err. Members are set up in this order, and err's
  // initializer fills the other two: declared after it, they would be reset and the open handle
  // lost.
  sys::Handle h = sys::kNoHandle;
  sys::FileInfo info;
  int err;
};

}  // namespace

// Finds what would stop a merge before any name is taken. A missing list skips the checks of the
// file, but its folder must still be writable, because the new list is made there. c.file names
// the file or folder that the verdict concerns.
ListCheck check_list(const Place& place) {
  ListCheck c;
  const std::string path = place.path();
  sys::FileInfo info;
  sys::look_through(path, info);
  if (info.kind != sys::Kind::missing) {
    c.file = path;
    Reading r(path);
    if (r.err) {
      c.why = Unmergeable::unreadable;
      c.err = r.err;
      return c;
    }
    // Asked for expressly: on POSIX a rename needs write access to the folder, not to the file it
    // replaces, so a write-protected list would not stop the replace.
    if ((c.err = sys::can_write(path)) != 0) {
      c.why = Unmergeable::unwritable;
      return c;
    }
    TextCheck text;
    // Static, hence shared by all calls: this function must not run in two threads at once.
    static char buf[65536];
    for (;;) {
      long n = sys::read_some(r.h, buf, sizeof buf, c.err);
      if (n < 0) {
        c.why = Unmergeable::unreadable;
        return c;
      }
      if (n == 0) break;
      text.feed(buf, static_cast<std::size_t>(n));
    }
    if ((c.why = text.verdict()) != Unmergeable::none) return c;
  }
  if ((c.err = sys::can_write(place.folder)) != 0) {
    c.why = Unmergeable::unwritable;
    std::string full = sys::full_path(place.folder);
    c.file = full.empty() ? place.folder : full;
  }

  return c;
}

// The encoding is cp437 when the list is missing, and e also holds that value when an error is
// returned, so the result must be checked before e is believed.
int list_encoding(const Place& place, Encoding& e) {
  e = Encoding::cp437;
  const std::string path = place.path();
  sys::FileInfo info;
  sys::look_through(path, info);
  if (info.kind == sys::Kind::missing) return 0;
  Reading r(path);
  if (r.err) return r.err;
  EncodingProbe probe;
  static char buf[65536];
  // Reads no further than the probe needs. A file that ends with the probe still undecided is
  // settled by finish(), which must come before result().
  while (!probe.decided()) {
    int err = 0;
    long n = sys::read_some(r.h, buf, sizeof buf, err);
    // A failed read must not return 0, which would pass cp437 off as the answer; EIO stands in
    // when no error number was given.
    if (n < 0) return err ? err : EIO;
    if (n == 0) break;
    probe.feed(std::string_view(buf, static_cast<std::size_t>(n)));
  }
  probe.finish();
  e = probe.result();
  return 0;
}

// --- one replace -----------------------------------------------------------

Replacement::Replacement(const Place& place, bool keep_spare)
    : place_(place), keep_spare_(keep_spare) {}

Replacement::~Replacement() {
  // Gone before its commit (an exception unwound through it, such as an
  // allocation that failed): what begin() made goes, the old list is
  // whole in its place. After the commit only a spare copy may be left,
  // which the next run removes.
  if (created_ || (linked_ && !spare_left_)) {
    // undo() resets the handles and flags as it goes, so the closing below doesn't close a handle
    // a second time. Nothing may be thrown out of a destructor: that would end the program.
    try {
      undo();
    } catch (...) {
      // What is left is a leftover that the next run puts right.
    }
  }
  if (in_ != sys::kNoHandle) sys::close_file(in_);
  if (out_ != sys::kNoHandle) sys::close_file(out_);
}

// Opens the old list, if there is one, and creates working.tmp for the new one. A failure leaves
// what was already made in place, recorded in the flags, for undo() or the destructor to remove.
int Replacement::begin(Failure& f, Step& failed_step) {
  const std::string list = place_.path();
  const std::string working = place_.beside(kWorkingNew);
  const std::string temp = place_.beside(kWorkingTmp);
  // The identity kept in before_ is what the opened file is checked against below, and what
  // commit() looks for under the list's name.
  sys::look(list, before_);
  had_old_ = before_.kind == sys::Kind::regular;
  if (had_old_ && keep_spare_) {
    // A second name where the file system has hard links. Without them
    // the old list stays under its own name alone: it is never moved
    // aside, so that it is never missing, whenever a run is stopped.
    int err = sys::link_new(list, working);
    if (err == 0) {
      linked_ = true;
    } else if (err == EEXIST) {
      // The working.new found here isn't this object's: linked_ stays false, so undo() leaves it
      // alone.
      failed_step = Step::aside;
      f = {err, working};
      return err;
    }
  }
  if (had_old_) {
    const std::string from = linked_ ? working : list;
    sys::FileInfo opened;
    int err = sys::open_read(from, in_, opened);
    // The name was looked at before it was opened, and another file may have taken it in between.
    // Reading that one would merge names into something other than the list that was examined.
    if (err == 0 && !sys::same_file(opened, before_)) err = sys::kChanged;
    if (err) {
      failed_step = Step::read;
      f = {err, from};
      return err;
    }
    source_.reset(new FileSource(in_));
    reader_.reset(new DosReader(*source_, DosReader::Mode::lines));
  }
  if (int err = sys::create_new(temp, had_old_ ? before_.mode : 0666, out_)) {
    failed_step = Step::create;
    f = {err, temp};
    return err;
  }
  created_ = true;
  // The umask must not narrow an old list's permissions.
  if (had_old_) sys::set_mode(out_, before_.mode);
  return 0;
}

// Errors up to and including the rename leave the old list in place. An error in removing the
// spare comes after the new list has taken its name, so a nonzero result alone doesn't mean that
// nothing changed.
int Replacement::commit(Failure& f) {
  const std::string list = place_.path();
  const std::string temp = place_.beside(kWorkingTmp);
  // reader_ reads through this handle, so the old list must be read to its end before commit() is
  // called.
  if (in_ != sys::kNoHandle) {
    sys::close_file(in_);
    in_ = sys::kNoHandle;
  }
  // A delayed write error may show up only at closing, so this result is checked before the old
  // list is given up.
  int err = sys::close_file(out_);
  out_ = sys::kNoHandle;
  if (err) {
    f = {err, temp};
    return err;
  }
  // Nobody else may have put a file under the list's name meanwhile.
  sys::FileInfo now;
  sys::look(list, now);
  const bool over = had_old_;
  // With an old list, the name must still lead to that same file; without one, the name must still
  // be free. Otherwise the rename would wipe out somebody else's file.
  if (over ? !sys::same_file(now, before_) : now.kind != sys::Kind::missing) {
    f = {sys::kChanged, list};
    return f.err;
  }
  err = over ? sys::rename_over(temp, list) : sys::rename_new(temp, list);
  if (err) {
    f = {err, list};
    return err;
  }
  // working.tmp has become the list, so cleaning up has nothing more to remove under that name.
  created_ = false;
  sys::sync_folder(place_.folder);
  // The spare goes last. If the run stops before this, recover() finds a working.new whose lines
  // are all in the new list, provided that the merge kept them, and removes it as a spare copy.
  if (linked_) {
    const std::string working = place_.beside(kWorkingNew);
    if (int rerr = sys::remove_file(working); rerr && rerr != ENOENT) {
      spare_left_ = true;
      f = {rerr, working};
      return rerr;
    }
    linked_ = false;
    sys::sync_folder(place_.folder);
  }
  return 0;
}

// Removes just what the flags say this object made. It may be called more than once: the
// destructor finds the flags cleared and does not repeat it.
void Replacement::undo() {
  if (in_ != sys::kNoHandle) sys::close_file(in_);
  if (out_ != sys::kNoHandle) sys::close_file(out_);
  // Reset before the paths are built, which may throw for want of memory; the destructor would
  // otherwise close the same handles again.
  in_ = out_ = sys::kNoHandle;
  if (created_) sys::remove_file(place_.beside(kWorkingTmp));
  created_ = false;
  const std::string working = place_.beside(kWorkingNew);
  if (linked_) sys::remove_file(working);
  linked_ = false;
  sys::sync_folder(place_.folder);
}

// --- leftovers -------------------------------------------------------------

namespace {

// One hash per line, so that lines of any length compare in flat memory.
std::uint64_t line_hash(DosReader& in, bool& got, std::string* text) {
  std::string_view chunk;
  bool end = false;
  got = in.read_chunk(chunk, end);
  std::uint64_t hash = 1469598103934665603ull;
  if (text) text->clear();
  while (got) {
    // unsigned char matters: where char is signed, a byte above 127 would be widened with its high
    // bits set and give another hash.
    for (unsigned char c : chunk) hash = (hash ^ c) * 1099511628211ull;
    if (text) text->append(chunk.data(), chunk.size());
    if (end || !in.read_chunk(chunk, end)) break;
  }
  return hash;
}

// The sorted hashes of a file's lines; false with err when it cannot be
// read.
bool line_hashes(const std::string& path, std::vector<std::uint64_t>& out,
                 int& err) {
  out.clear();
  Reading r(path);
  if ((err = r.err) != 0) return false;
  FileSource src(r.h);
  DosReader in(src, DosReader::Mode::lines);
  for (;;) {
    bool got;
    std::uint64_t h = line_hash(in, got, nullptr);
    if (!got) break;
    out.push_back(h);
  }
  if ((err = in.error()) != 0) return false;
  // shared() needs both properties: the order for its binary search, and each hash once so that
  // its count can be compared with the number of lines.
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

// A spare copy is looked for in every list before the other rules apply, so a missing list doesn't
// hide one. For mine {1,2,3} and lists {1,2} and {1,2,3,4} the counts are 2 and 3, and 3 of 3
// makes it a spare of the second. With lists {1} and {1,2,9} the counts are 1 and 2: it is merged
// into the second. An equal count keeps the earlier list.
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
    // same_file covers a run stopped between begin() and the rename, when working.new and the list
    // are two names of one file. An empty working.new also ends here, at the first list that isn't
    // missing, since 0 of 0 lines are shared.
    if (l.same_file || n == mine.size()) return {LeftoverRule::spare, k};
    if (!any || n > best_shared) {
      any = true;
      best_shared = n;
      v.list = k;
    }
  }
  // With two lists missing, nothing tells which of them this was. If no list is in place either,
  // the rule is keep.
  if (missing == 1) return {LeftoverRule::put_back, owner};
  v.rule = any ? LeftoverRule::merge : LeftoverRule::keep;
  return v;
}

namespace {

// Rule 1: working.new is a spare copy of list.
void remove_spare(const std::string& folder, const std::string& working,
                  const Place& list, Recovery& r) {
  // ENOENT counts as success: the file is gone, which is all that was wanted.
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
  Reading in(working);
  if (in.err) return in.err;
  FileSource src(in.h);
  DosReader reader(src, DosReader::Mode::lines);
  std::string text;
  for (;;) {
    bool got;
    std::uint64_t h = line_hash(reader, got, &text);
    if (!got) break;
    // have must be sorted, as line_hashes() leaves it. The hash decides whether a line is lacking;
    // the text is kept because the merge needs the name itself.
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
                const MergeFn& merge, Recovery& r) {
  const std::string where = list.path();
  std::vector<std::string> entries;
  if (int err = missing_lines(working, have, entries)) {
    r.refusal = "\nCan't read working.new\n";
    r.failure = {err, working};
    return;
  }
  // No spare is asked for: working.new still exists here, and begin() would fail with EEXIST on
  // trying to link to that name.
  Replacement rep(list, false);
  Replacement::Step step = Replacement::Step::aside;
  Failure f;
  bool done = false;
  if (rep.begin(f, step) == 0) {
    CrlfWriter out(rep.out());
    bool wrote = merge(rep.old(), entries, out);
    // The checks run in order, and the first failure is the one reported: reading the old list,
    // finishing the output, then the merge's own result, which brings no error number and gets
    // EIO. commit() is reached only when all three went well, so a list cut short never replaces
    // the old one.
    int err = rep.old()->error();
    if (err) f = {err, where};
    if (!err && (err = out.finish()) != 0) f = {err, list.beside(kWorkingTmp)};
    if (!err && !wrote) f = {EIO, list.beside(kWorkingTmp)};
    done = !err && wrote && rep.commit(f) == 0;
  }
  if (!done) {
    rep.undo();

    r.refusal = "\nCan't put the names of working.new back into " + where +
                "; both are left as they were\n";
    r.failure = f;
    return;
  }
  // working.new goes only after commit() has put the names in the list. If the run stops in
  // between, the next recovery finds all its lines there and treats it as a spare.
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
                 const MergeFn& merge) {
  Recovery r;
  const std::string working = sys::join(folder, kWorkingNew);
  const std::string temp = sys::join(folder, kWorkingTmp);
  sys::FileInfo tmp;
  // Decided before working.new is looked at, because merge_back() creates its own working.tmp and
  // would fail if an old one were in the way.
  if (sys::look(temp, tmp) == 0 && tmp.kind == sys::Kind::regular)
    sys::remove_file(temp);  // a new list never put in place

  sys::FileInfo w;
  if (sys::look(working, w) != 0 || w.kind == sys::Kind::missing) return r;
  if (w.kind != sys::Kind::regular) {
    r.refusal = "\n" + working + " is not a regular file\n";
    r.failure = {sys::kNotRegular, working};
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
  // The index in the verdict is valid for state and lists alike, as both are in the same order.
  LeftoverVerdict v = judge_leftover(mine, state);
  switch (v.rule) {
    case LeftoverRule::spare:
      remove_spare(folder, working, lists[v.list], r);
      break;
    case LeftoverRule::put_back:
      put_back(folder, working, lists[v.list], r);
      break;
    case LeftoverRule::merge:
      merge_back(folder, working, lists[v.list], state[v.list].lines, merge, r);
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

// Asked before the locks are taken, since the answer decides which kind of lock a build needs on a
// list's folder.
bool has_working_files(const std::string& folder) {
  sys::FileInfo a, b;
  sys::look(sys::join(folder, kWorkingNew), a);
  sys::look(sys::join(folder, kWorkingTmp), b);
  return a.kind != sys::Kind::missing || b.kind != sys::Kind::missing;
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

// Compares identities, not spellings: "." and a full path to the game folder are the same folder.
bool same_folder(const std::string& a, const std::string& b) {
  sys::FileInfo x, y;
  sys::look_through(a, x);
  sys::look_through(b, y);
  return sys::same_file(x, y);
}

}  // namespace

bool Session::open(const Work& work, int wait_ms,
                   const std::function<void()>& on_wait, const MergeFn& merge,
                   Recovery& result) {
  locate_all();
  if (refused_unlisted(places_, work, result)) return false;
  // Index 0 is the game folder, and index i above 0 is the folder of places_[i - 1]. The same
  // folder may appear more than once: with both lists in the game folder this is ".", ".", ".",
  // which need() turns into one lock.
  std::vector<std::string> folders = {"."};
  for (const Place& p : places_) folders.push_back(p.folder);
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const bool game = i == 0;
    const bool own = i > 0 && work.adding && places_[i - 1].list == work.list;
    // An addition leaves the other list's folder unlocked, unless it is also the game folder or
    // the folder of its own list.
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
  // This must come before take(). The folder isn't added to folders, so it is locked but not
  // recovered; if it is also a list's folder, its entry becomes exclusive and the loop below
  // recovers it there.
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
    // One folder under several spellings is recovered once, with all the lists that lie in it.
    for (const std::string& d : done) seen = seen || same_folder(d, folder);
    if (seen) continue;
    done.push_back(folder);
    // Judged by the lists of this folder alone: a list that lies elsewhere can neither make
    // working.new a spare nor count as missing.
    std::vector<Place> here;
    for (const Place& p : places_)
      if (same_folder(p.folder, folder)) here.push_back(p);
    // A leftover is judged by which lists are there: none may be unknown.
    sys::FileInfo w;
    sys::look(sys::join(folder, kWorkingNew), w);
    if (w.kind != sys::Kind::missing)
      for (const Place& p : here)
        if (refused_unlisted(p, result)) return false;
    Recovery r = recover(folder, here, merge);
    // Notices are passed on before the refusal is looked at, so what was already put right is
    // reported even when a later folder stops the run.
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
