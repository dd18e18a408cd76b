#include "names/change.h"

#include <algorithm>
#include <cerrno>

#include "sys/steps.h"

namespace names {

sys::Failure sync_entries(const std::string& folder) {
  const int err = sys::sync_folder(folder);
  if (err == 0 || err == EACCES || err == EPERM) return {};
  return {"", folder_shown(folder), err};
}

namespace {

constexpr std::string_view kRecordHead = "varniko change of lists\n";

bool plain_name(std::string_view s) {
  return s.find_first_of("\t\r\n") == std::string_view::npos;
}

// The text of s before its first c, taken off s with that c (all of s
// where there is none).
std::string_view cut(std::string_view& s, char c) {
  const std::size_t at = s.find(c);
  const std::string_view piece = s.substr(0, at);
  s.remove_prefix(at == s.npos ? s.size() : at + 1);
  return piece;
}

int write_file(const std::string& path, const std::string& text) {
  sys::Handle h;
  if (int err = sys::create_new(path, 0666, h)) return err;
  int err = sys::write_all(h, text.data(), text.size());
  if (err == 0) err = sys::sync(h);
  if (int c = sys::close_file(h); err == 0) err = c;
  if (err) sys::remove_file(path);
  return err;
}

// Reads a record, which is never longer than 64 KiB.
int read_file(const std::string& path, std::string& text) {
  sys::Handle h;
  sys::FileInfo info;
  if (int err = sys::open_read_nofollow(path, h, info)) return err;
  text.assign(65537, '\0');
  std::size_t got = 0;
  const int err = sys::read_at(h, text.data(), text.size(), 0, got);
  sys::close_file(h);
  text.resize(got);
  return err ? err : got == 65537 ? EFBIG : 0;
}

// Removes a file that may be gone already: 0, or the error.
int remove_if_there(const std::string& path) {
  int err = sys::remove_file(path);
  return err == ENOENT ? 0 : err;
}

// The record's change settled as a stopped run left it: a committing
// one finished (each new list not yet in place put there), a begun one
// undone (its new files and the names it kept go); then each folder
// synced once. The failure, where there is one.
sys::Failure settle_items(const ChangeRecord& r) {
  std::vector<std::string> folders;
  for (const ChangeRecord::Item& i : r.items) {
    const std::string temp = sys::join(i.folder, i.temp);
    if (r.phase == ChangeRecord::Phase::committing) {
      // A new list gone from its temporary name is in its place already.
      const std::string list = sys::join(i.folder, i.name);
      if (int err = sys::rename_over(temp, list); err && err != ENOENT)
        return {"", list, err};
    } else {
      if (int err = remove_if_there(temp)) return {"", temp, err};
      const std::string old = sys::join(i.folder, i.old);
      if (!i.old.empty())
        if (int err = remove_if_there(old)) return {"", old, err};
    }
    if (std::find(folders.begin(), folders.end(), i.folder) == folders.end())
      folders.push_back(i.folder);
  }
  for (const std::string& folder : folders)
    if (sys::Failure f = sync_entries(folder); f.err) return f;
  return {};
}

// The paths of the record's files named by field (none where it is
// empty), joined by " and ".
std::string paths_of(const ChangeRecord& r,
                     std::string ChangeRecord::Item::*field) {
  std::string s;
  for (const ChangeRecord::Item& i : r.items)
    if (!(i.*field).empty())
      s += (s.empty() ? "" : " and ") + sys::join(i.folder, i.*field);
  return s;
}

// Copies the file at from to a new file to, with its mode: written under
// temp, synced, then given its name.
sys::Failure copy_file(const std::string& from, const std::string& temp,
                       const std::string& to) {
  sys::Handle in, out;
  sys::FileInfo info;
  if (int err = sys::open_read(from, in, info)) return {"", from, err};
  if (int err = sys::create_new(temp, info.mode, out)) {
    sys::close_file(in);
    return {"", temp, err};
  }
  sys::set_mode(out, info.mode);
  sys::Failure f;
  char buf[65536];
  int read_err = 0;
  for (long n;
       f.err == 0 && (n = sys::read_some(in, buf, sizeof buf, read_err)) > 0;)
    if (int err = sys::write_all(out, buf, static_cast<std::size_t>(n)))
      f = {"", temp, err};
  if (read_err) f = {"", from, read_err};
  sys::close_file(in);
  if (f.err == 0)
    if (int err = sys::sync(out)) f = {"", temp, err};
  if (int err = sys::close_file(out); err && f.err == 0) f = {"", temp, err};
  if (f.err == 0)
    if (int err = sys::rename_new(temp, to)) f = {"", to, err};
  if (f.err) sys::remove_file(temp);
  return f;
}

}  // namespace

// --- the record
// ---------------------------------------------------------------

std::string format_record(const ChangeRecord& r) {
  std::string s(kRecordHead);
  s += r.phase == ChangeRecord::Phase::begun ? "begun\n" : "committing\n";
  for (const ChangeRecord::Item& i : r.items)
    s += i.folder + "\t" + i.name + "\t" + i.temp + "\t" + i.old + "\n";
  return s;
}

bool parse_record(std::string_view text, ChangeRecord& r) {
  r = {};
  // Every line ends with its line feed: a record cut short is none.
  if (text.substr(0, kRecordHead.size()) != kRecordHead || text.back() != '\n')
    return false;
  text.remove_prefix(kRecordHead.size());
  const std::string_view phase = cut(text, '\n');
  if (phase != "begun" && phase != "committing") return false;
  if (phase == "committing") r.phase = ChangeRecord::Phase::committing;
  while (!text.empty()) {
    std::string_view line = cut(text, '\n');
    if (std::count(line.begin(), line.end(), '\t') != 3 ||
        line.find('\r') != line.npos)
      return false;
    ChangeRecord::Item i;
    for (std::string* field : {&i.folder, &i.name, &i.temp, &i.old})
      *field = cut(line, '\t');
    if (i.folder.empty() || i.name.empty() || i.temp.empty() ||
        i.temp == i.name || i.old == i.name || i.old == i.temp)
      return false;
    r.items.push_back(std::move(i));
  }
  return !r.items.empty() && r.items.size() <= 2;
}

sys::Failure settle_change(std::vector<std::string>& notices) {
  // The record lies in the game folder ".": its paths are its names.
  const std::string record = kChangeRecord, next = kChangeRecordNext;
  sys::FileInfo info;
  if (int err = sys::look(next, info))
    return {"Can't look for " + next, next, err};
  if (info.kind == sys::Kind::regular)
    if (int err = remove_if_there(next))
      return {"Can't remove " + next +
                  ", a record a stopped run never finished writing",
              next, err};
  if (int err = sys::look(record, info))
    return {"Can't look for " + record, record, err};
  if (info.kind == sys::Kind::missing) return {};
  std::string text;
  ChangeRecord r;
  if (int err = read_file(record, text))
    return {"Can't read " + record +
                ", the record of a change of the lists that a run left "
                "unfinished",
            record, err};
  if (!parse_record(text, r))
    return {record +
                " is not a record of a change of the lists; move it "
                "away once the lists are as they should be",
            record, EINVAL};
  const std::string lists = paths_of(r, &ChangeRecord::Item::name);
  const bool finish = r.phase == ChangeRecord::Phase::committing;
  if (sys::Failure step = settle_items(r); step.err)
    return {std::string("Can't ") + (finish ? "finish" : "undo") +
                " the change of " + lists + " that a stopped run left; " +
                record +
                " stays for the next run (B, F, L and every option "
                "that reads or changes the lists)",
            step.file, step.err};
  if (int err = sys::remove_file(record))
    return {"Can't remove " + record, record, err};
  sync_entries(".");
  const std::string kept = paths_of(r, &ChangeRecord::Item::old);
  notices.push_back(
      finish ? "finished the change of " + lists +
                   " that a stopped run left: the new lists are in place" +
                   (kept.empty() ? "" : "; the ones before are " + kept)
             : "undid the change of " + lists +
                   " that a stopped run began: the lists are as they were");
  return {};
}

// --- one change
// ---------------------------------------------------------------

Change::~Change() {
  // Gone while open (an exception unwound through it, such as an
  // allocation that failed): what begin() made goes. A change gone while
  // committing is left to its record: the next run finishes it.
  try {
    if (state_ == State::open) undo();
  } catch (...) {
  }
  close_files();
}

void Change::check(const char* step,
                   std::initializer_list<State> allowed) const {
  sys::check_step("a change of lists", step, state_, allowed, [](State s) {
    static const char* const kNames[] = {"fresh",  "open", "committing",
                                         "placed", "done", "undone"};
    return kNames[static_cast<int>(s)];
  });
}

// Out of line: inlined, they change how the merge's loop is compiled
// (about 1% more instructions).
bool Change::had_old(std::size_t i) const { return parts_[i]->had_old(); }
const sys::FileInfo& Change::before(std::size_t i) const {
  return parts_[i]->before;
}
sys::Handle Change::out(std::size_t i) const { return parts_[i]->out; }
std::string Change::temp(std::size_t i) const { return parts_[i]->temp(); }
ListReader* Change::old(std::size_t i) {
  return parts_[i]->read() ? &parts_[i]->reader.reader() : nullptr;
}
ByteSource* Change::old_bytes(std::size_t i) {
  return parts_[i]->read() ? &parts_[i]->reader : nullptr;
}

void Change::add(const Place& place, Keep keep, const char* temp,
                 const std::string& old) {
  check("add", {State::fresh});
  parts_.push_back(std::make_unique<Part>(place, keep, temp, old));
}

sys::Failure Change::write_record(ChangeRecord::Phase phase) {
  ChangeRecord r{phase, {}};
  for (const auto& p : parts_) {
    ChangeRecord::Item i{
        p->place.folder, p->place.name, p->temp_name,
        p->keep == Keep::old && p->had_old() ? p->old_name : ""};
    if (!plain_name(i.folder) || !plain_name(i.name) || !plain_name(i.old))
      return {"", p->list(), EINVAL};
    r.items.push_back(std::move(i));
  }
  const char* const next = kChangeRecordNext;
  if (int err = write_file(next, format_record(r))) return {"", next, err};
  if (int err = recorded_ ? sys::rename_over(next, kChangeRecord)
                          : sys::rename_new(next, kChangeRecord)) {
    sys::remove_file(next);
    return {"", kChangeRecord, err};
  }
  recorded_ = true;
  return sync_entries(".");
}

sys::Failure Change::keep_aside(Part& p) {
  if (!p.had_old() || p.keep == Keep::none || p.keep == Keep::link) return {};
  const int err = sys::link_new(p.list(), p.second());
  if (err == EEXIST) return {"", p.second(), err};
  // Without hard links a spare name is none; a name of its own is a copy.
  if (err && p.keep == Keep::old)
    if (sys::Failure f = copy_file(p.list(), p.temp(), p.second()); f.err)
      return f;
  p.kept = err == 0 || p.keep == Keep::old;
  return {};
}

sys::Failure Change::sync_folders(bool olds_only, std::string_view synced) {
  // Nothing allocated: a commit's sync must not fail short of memory.
  const auto needs = [&](const std::unique_ptr<Part>& p) {
    return !olds_only || (p->keep == Keep::old && p->kept);
  };
  for (std::size_t k = 0; k < parts_.size(); ++k) {
    const Part& p = *parts_[k];
    const auto before = [&](const std::unique_ptr<Part>& q) {
      return needs(q) && q->place.folder == p.place.folder;
    };
    if (!needs(parts_[k]) || p.place.folder == synced ||
        std::any_of(parts_.begin(), parts_.begin() + k, before))
      continue;
    sys::Failure f = sync_entries(p.place.folder);
    if (f.err) {
      failed_part_ = k;
      return f;
    }
  }
  return {};
}

sys::Failure Change::begin() {
  check("begin", {State::fresh});
  bool record = parts_.size() > 1;
  failed_step_ = Step::read;
  for (const auto& p : parts_) {
    if (int err = sys::look(p->list(), p->before)) return {"", p->list(), err};
    const bool link =
        p->keep == Keep::link && p->before.kind == sys::Kind::link;
    if (p->before.kind != sys::Kind::missing &&
        p->before.kind != sys::Kind::regular && !link)
      return {"", p->list(), sys::kNotRegular};
    record |= p->keep == Keep::old && p->had_old();
  }
  // From here on undo() takes back whatever of begin() was done.
  state_ = State::open;
  if (record) {
    failed_step_ = Step::record;
    if (sys::Failure f = write_record(ChangeRecord::Phase::begun); f.err)
      return f;
  }
  failed_step_ = Step::aside;
  for (failed_part_ = 0; failed_part_ < parts_.size(); ++failed_part_)
    if (sys::Failure f = keep_aside(*parts_[failed_part_]); f.err) return f;
  // The names kept of their own last before any list is replaced.
  if (sys::Failure f = sync_folders(true); f.err) return f;
  // Each list before opened for reading, then its new file made.
  for (failed_part_ = 0; failed_part_ < parts_.size(); ++failed_part_) {
    Part& p = *parts_[failed_part_];
    if (p.read()) {
      const std::string from = p.kept ? p.second() : p.list();
      int err = p.reader.open(from);
      if (err == 0 && !sys::same_file(p.reader.info(), p.before))
        err = sys::kChanged;
      failed_step_ = Step::read;
      if (err) return {"", from, err};
    }
    failed_step_ = Step::create;
    const unsigned mode = p.had_old() ? p.before.mode : 0666;
    if (int err = sys::create_new(p.temp(), mode, p.out)) {
      p.out = sys::kNoHandle;
      return {"", p.temp(), err};
    }
    p.made = true;
    // The umask must not narrow an old list's permissions.
    if (p.had_old()) sys::set_mode(p.out, p.before.mode);
  }
  return {};
}

void Change::close_files() {
  for (const auto& p : parts_) {
    p->reader.close();
    if (p->out != sys::kNoHandle) sys::close_file(p->out);
    p->out = sys::kNoHandle;
  }
}

sys::Failure Change::ready() {
  for (failed_part_ = 0; failed_part_ < parts_.size(); ++failed_part_) {
    Part& p = *parts_[failed_part_];
    p.reader.close();
    int err = p.out == sys::kNoHandle ? EBADF : sys::close_file(p.out);
    p.out = sys::kNoHandle;
    if (err) return {"", p.temp(), err};
    // Nobody else may have put a file under the list's name meanwhile.
    sys::FileInfo now;
    if (int err = sys::look(p.list(), now)) return {"", p.list(), err};
    if (p.before.kind != sys::Kind::missing ? !sys::same_file(now, p.before)
                                            : now.kind != sys::Kind::missing)
      return {"", p.list(), sys::kChanged};
  }
  return recorded_ ? write_record(ChangeRecord::Phase::committing)
                   : sys::Failure();
}

sys::Failure Change::place_all() {
  for (failed_part_ = 0; failed_part_ < parts_.size(); ++failed_part_) {
    Part& p = *parts_[failed_part_];
    int err = p.had_old() || p.keep == Keep::link
                  ? sys::rename_over(p.temp(), p.list())
                  : sys::rename_new(p.temp(), p.list());
    if (err) return {"", p.list(), err};
    p.made = false;
  }
  return {};
}

// A commit that failed midway, at failed_part_: each list placed before
// it goes back (its kept name renamed over it, or removed where there was
// none before), the rest goes, and so does the record. Where a list can't
// be put back, the record stays committing, for the next run to finish.
void Change::put_back() {
  for (std::size_t k = failed_part_; k > 0;) {
    Part& p = *parts_[--k];
    int err = p.kept                 ? sys::rename_over(p.second(), p.list())
              : p.keep == Keep::link ? EXDEV
                                     : sys::remove_file(p.list());
    if (err) return;
    p.kept = false;
  }
  state_ = State::open;
  undo();
}

sys::Failure Change::commit() {
  check("commit", {State::open});
  if (sys::Failure f = ready(); f.err) return f;
  state_ = State::committing;
  if (sys::Failure f = place_all(); f.err) {
    put_back();
    return f;
  }
  state_ = State::placed;
  // The renames last once the folders are synced.
  if (sys::Failure f = sync_folders(false); f.err) return f;
  synced_ = true;
  if (recorded_) {
    if (int err = remove_if_there(kChangeRecord))
      return {"", kChangeRecord, err};
    recorded_ = false;
    sync_entries(".");
  }
  for (const auto& p : parts_) {
    if (!p->kept || p->keep != Keep::spare) continue;
    if (int err = remove_if_there(p->second())) return {"", p->second(), err};
    p->kept = false;
    // Its removal need not last: a spare copy found again goes again.
    sync_entries(p->place.folder);
  }
  state_ = State::done;
  return {};
}

void Change::undo() {
  check("undo", {State::fresh, State::open, State::undone});
  if (state_ != State::open) return;
  close_files();
  // Where a name this change made can't be removed, the record stays, so
  // that the next run removes it.
  bool gone = true;
  for (const auto& p : parts_) {
    if (p->made) gone &= remove_if_there(p->temp()) == 0;
    p->made = false;
    if (p->kept) gone &= remove_if_there(p->second()) == 0;
    p->kept = false;
  }
  const bool unrecorded = recorded_ && gone;
  if (unrecorded) {
    sys::remove_file(kChangeRecord);
    recorded_ = false;
    sync_entries(".");
  }
  sync_folders(false, unrecorded ? "." : "");
  state_ = State::undone;
}

}  // namespace names
