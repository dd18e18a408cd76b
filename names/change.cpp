#include "names/change.h"

#include <cerrno>

#include "sys/steps.h"

namespace names {

int sync_entries(const std::string& folder) {
  int err = sys::sync_folder(folder);
  return err == EACCES || err == EPERM ? 0 : err;
}

// --- the record
// ---------------------------------------------------------------

namespace {

constexpr std::string_view kRecordHead = "varniko change of lists\n";

bool plain_name(std::string_view s) {
  return s.find_first_of("\t\r\n") == std::string_view::npos;
}

// The next field of line, up to a tab or its end.
std::string_view field(std::string_view& line) {
  const std::size_t tab = line.find('\t');
  std::string_view f = line.substr(0, tab);
  line = tab == line.npos ? std::string_view() : line.substr(tab + 1);
  return f;
}

}  // namespace

std::string format_record(const ChangeRecord& r) {
  std::string s(kRecordHead);
  s += r.phase == ChangeRecord::Phase::begun ? "begun\n" : "committing\n";
  for (const ChangeRecord::Item& i : r.items)
    s += i.folder + "\t" + i.name + "\t" + i.temp + "\t" + i.old + "\n";
  return s;
}

bool parse_record(std::string_view text, ChangeRecord& r) {
  r = {};
  if (text.substr(0, kRecordHead.size()) != kRecordHead) return false;
  text.remove_prefix(kRecordHead.size());
  bool first = true;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    if (lf == text.npos) return false;  // cut off
    std::string_view line = text.substr(0, lf);
    text.remove_prefix(lf + 1);
    if (first) {
      if (line == "begun")
        r.phase = ChangeRecord::Phase::begun;
      else if (line == "committing")
        r.phase = ChangeRecord::Phase::committing;
      else
        return false;
      first = false;
      continue;
    }
    if (line.find('\r') != line.npos) return false;
    ChangeRecord::Item i;
    i.folder = std::string(field(line));
    i.name = std::string(field(line));
    const bool has_temp = !line.empty();
    i.temp = std::string(field(line));
    i.old = std::string(field(line));
    if (!line.empty() || !has_temp || i.folder.empty() || i.name.empty() ||
        i.temp.empty() || i.temp == i.name || i.old == i.name ||
        i.old == i.temp)
      return false;
    r.items.push_back(std::move(i));
  }
  return !first && !r.items.empty() && r.items.size() <= 2;
}

namespace {

int write_file(const std::string& path, const std::string& text) {
  sys::Handle h;
  if (int err = sys::create_new(path, 0666, h)) return err;
  int err = sys::write_all(h, text.data(), text.size());
  if (err == 0) err = sys::sync(h);
  if (int c = sys::close_file(h); err == 0) err = c;
  if (err) sys::remove_file(path);
  return err;
}

int read_file(const std::string& path, std::string& text) {
  sys::Handle h;
  sys::FileInfo info;
  if (int err = sys::open_read_nofollow(path, h, info)) return err;
  text.clear();
  char buf[4096];
  int err = 0;
  for (long n; (n = sys::read_some(h, buf, sizeof buf, err)) > 0;) {
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > 65536) {
      err = EFBIG;
      break;
    }
  }
  sys::close_file(h);
  return err;
}

// Removes a file that may be gone already: 0, or the error.
int remove_if_there(const std::string& path) {
  int err = sys::remove_file(path);
  return err == ENOENT ? 0 : err;
}

// Syncs each folder of the record once; 0, or the first error.
int sync_folders(const std::vector<std::string>& folders, sys::Failure& f) {
  for (std::size_t k = 0; k < folders.size(); ++k) {
    bool seen = false;
    for (std::size_t j = 0; j < k; ++j) seen |= folders[j] == folders[k];
    if (seen) continue;
    if (int err = sync_entries(folders[k])) {
      f = {"", folders[k], err};
      return err;
    }
  }
  return 0;
}

// The record's begun change undone: the new files and the names it kept
// go. 0, or the error (f says where).
int undo_record(const ChangeRecord& r, sys::Failure& f) {
  std::vector<std::string> folders;
  for (const ChangeRecord::Item& i : r.items) {
    for (const std::string& name : {i.temp, i.old}) {
      if (name.empty()) continue;
      const std::string path = sys::join(i.folder, name);
      if (int err = remove_if_there(path)) {
        f = {"", path, err};
        return err;
      }
    }
    folders.push_back(i.folder);
  }
  return sync_folders(folders, f);
}

// The record's committing change finished: each new list not yet in
// place put there.
int finish_record(const ChangeRecord& r, sys::Failure& f) {
  std::vector<std::string> folders;
  for (const ChangeRecord::Item& i : r.items) {
    const std::string temp = sys::join(i.folder, i.temp);
    sys::FileInfo info;
    if (int err = sys::look(temp, info)) {
      f = {"", temp, err};
      return err;
    }
    if (info.kind != sys::Kind::missing) {
      const std::string list = sys::join(i.folder, i.name);
      if (int err = sys::rename_over(temp, list)) {
        f = {"", list, err};
        return err;
      }
    }
    folders.push_back(i.folder);
  }
  return sync_folders(folders, f);
}

std::string lists_of(const ChangeRecord& r) {
  std::string s;
  for (const ChangeRecord::Item& i : r.items)
    s += (s.empty() ? "" : " and ") + sys::join(i.folder, i.name);
  return s;
}

std::string kept_of(const ChangeRecord& r) {
  std::string s;
  for (const ChangeRecord::Item& i : r.items)
    if (!i.old.empty())
      s += (s.empty() ? "" : " and ") + sys::join(i.folder, i.old);
  return s;
}

const char kRunsThatSettle[] =
    "B, F, L and every option that reads or changes the lists";

}  // namespace

bool settle_change(std::vector<std::string>& notices, sys::Failure& f) {
  auto refuse = [&](std::string what, int err, const std::string& file) {
    f = {std::move(what), file, err};
    return false;
  };
  const std::string record = sys::join(".", kChangeRecord);
  const std::string next = sys::join(".", kChangeRecordNext);
  sys::FileInfo info;
  if (int err = sys::look(next, info))
    return refuse("Can't look for " + next, err, next);
  if (info.kind == sys::Kind::regular)
    if (int err = remove_if_there(next))
      return refuse("Can't remove " + next +
                        ", a record a stopped run never finished writing",
                    err, next);
  if (int err = sys::look(record, info))
    return refuse("Can't look for " + record, err, record);
  if (info.kind == sys::Kind::missing) return true;
  std::string text;
  ChangeRecord r;
  if (int err = read_file(record, text))
    return refuse("Can't read " + record +
                      ", the record of a change of the lists that a run left "
                      "unfinished",
                  err, record);
  if (!parse_record(text, r))
    return refuse(record +
                      " is not a record of a change of the lists; move it "
                      "away once the lists are as they should be",
                  EINVAL, record);
  sys::Failure step;
  const bool finish = r.phase == ChangeRecord::Phase::committing;
  if ((finish ? finish_record(r, step) : undo_record(r, step)) != 0)
    return refuse(std::string("Can't ") + (finish ? "finish" : "undo") +
                      " the change of " + lists_of(r) +
                      " that a stopped run left; " + record +
                      " stays for the next run (" + kRunsThatSettle + ")",
                  step.err, step.file);
  if (int err = sys::remove_file(record))
    return refuse("Can't remove " + record, err, record);
  sync_entries(".");
  if (finish) {
    const std::string kept = kept_of(r);
    notices.push_back("finished the change of " + lists_of(r) +
                      " that a stopped run left: the new lists are in place" +
                      (kept.empty() ? "" : "; the ones before are " + kept));
  } else {
    notices.push_back("undid the change of " + lists_of(r) +
                      " that a stopped run began: the lists are as they "
                      "were");
  }
  return true;
}

// --- one change
// ---------------------------------------------------------------

struct Change::Part {
  Place place;
  Keep keep = Keep::none;
  const char* temp_name = kWorkingTmp;
  std::string old_name;  // Keep::old: the name in the folder
  sys::FileInfo before;
  bool had_old = false;
  bool kept = false;     // the list before has its second name
  bool made = false;     // the new list exists under its temporary name
  bool placed = false;   // the new list is in the list's place
  bool reading = false;  // the list before is open for reading
  ListFile reader;
  sys::Handle out = sys::kNoHandle;

  std::string list() const { return place.path(); }
  std::string temp() const { return place.beside(temp_name); }
  std::string second() const {
    return keep == Keep::old ? sys::join(place.folder, old_name)
                             : place.beside(kWorkingNew);
  }
};

Change::Change() = default;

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

const char* Change::name_of(State s) {
  switch (s) {
    case State::fresh:
      return "fresh";
    case State::open:
      return "open";
    case State::committing:
      return "committing";
    case State::placed:
      return "placed";
    case State::done:
      return "done";
    case State::undone:
      return "undone";
  }
  return "?";
}

void Change::check(const char* step,
                   std::initializer_list<State> allowed) const {
  sys::check_step("a change of lists", step, state_, allowed, name_of);
}

void Change::add(const Place& place, Keep keep, const char* temp,
                 const std::string& old) {
  check("add", {State::fresh});
  auto p = std::make_unique<Part>();
  p->place = place;
  p->keep = keep;
  p->temp_name = temp;
  p->old_name = old;
  parts_.push_back(std::move(p));
}

bool Change::had_old(std::size_t i) const { return parts_[i]->had_old; }
const sys::FileInfo& Change::before(std::size_t i) const {
  return parts_[i]->before;
}
ListReader* Change::old(std::size_t i) {
  return parts_[i]->reading ? &parts_[i]->reader.reader() : nullptr;
}
sys::Handle Change::out(std::size_t i) const { return parts_[i]->out; }
std::string Change::temp(std::size_t i) const { return parts_[i]->temp(); }
std::string Change::kept(std::size_t i) const {
  const Part& p = *parts_[i];
  return p.keep == Keep::old && p.kept ? p.second() : std::string();
}

bool Change::only_leftovers() const {
  return state_ == State::placed && synced_;
}

namespace {

int failed(sys::Failure& f, int err, const std::string& file) {
  f = {"", file, err};
  return err;
}

// Copies the file at from to a new file to, with its mode: written under
// temp, synced, then given its name.
int copy_file(const std::string& from, const std::string& temp,
              const std::string& to, sys::Failure& f) {
  sys::Handle in, out;
  sys::FileInfo info;
  if (int err = sys::open_read(from, in, info)) return failed(f, err, from);
  if (int err = sys::create_new(temp, info.mode, out)) {
    sys::close_file(in);
    return failed(f, err, temp);
  }
  sys::set_mode(out, info.mode);
  char buf[65536];
  for (;;) {
    int err = 0;
    long n = sys::read_some(in, buf, sizeof buf, err);
    if (n < 0) failed(f, err, from);
    if (n <= 0) break;
    if ((err = sys::write_all(out, buf, static_cast<std::size_t>(n))) != 0) {
      failed(f, err, temp);
      break;
    }
  }
  sys::close_file(in);
  if (f.err == 0)
    if (int err = sys::sync(out)) failed(f, err, temp);
  if (int err = sys::close_file(out); err && f.err == 0) failed(f, err, temp);
  if (f.err == 0)
    if (int err = sys::rename_new(temp, to)) failed(f, err, to);
  if (f.err) sys::remove_file(temp);
  return f.err;
}

}  // namespace

int Change::write_record(ChangeRecord::Phase phase, sys::Failure& f) {
  ChangeRecord r;
  r.phase = phase;
  for (const auto& p : parts_) {
    ChangeRecord::Item i{p->place.folder, p->place.name, p->temp_name, ""};
    if (p->keep == Keep::old && p->had_old) i.old = p->old_name;
    if (!plain_name(i.folder) || !plain_name(i.name) || !plain_name(i.old))
      return failed(f, EINVAL, p->list());
    r.items.push_back(std::move(i));
  }
  const std::string record = sys::join(".", kChangeRecord);
  const std::string next = sys::join(".", kChangeRecordNext);
  if (int err = write_file(next, format_record(r))) return failed(f, err, next);
  int err = recorded_ ? sys::rename_over(next, record)
                      : sys::rename_new(next, record);
  if (err) {
    sys::remove_file(next);
    return failed(f, err, record);
  }
  recorded_ = true;
  if ((err = sync_entries(".")) != 0) return failed(f, err, ".");
  return 0;
}

int Change::keep_aside(Part& p, sys::Failure& f) {
  if (!p.had_old || p.keep == Keep::none || p.keep == Keep::link) return 0;
  int err = sys::link_new(p.list(), p.second());
  if (err == EEXIST) return failed(f, err, p.second());
  if (err == 0) {
    p.kept = true;
  } else if (p.keep == Keep::old) {
    // No hard links here: a copy.
    if (copy_file(p.list(), p.temp(), p.second(), f)) return f.err;
    p.kept = true;
  }
  if (p.keep == Keep::old)
    if ((err = sync_entries(p.place.folder)) != 0)
      return failed(f, err, p.place.folder);
  return 0;
}

int Change::begin(sys::Failure& f, Step& failed_step) {
  check("begin", {State::fresh});
  bool record = parts_.size() > 1;
  failed_step = Step::read;
  for (const auto& p : parts_) {
    if (int err = sys::look(p->list(), p->before))
      return failed(f, err, p->list());
    const bool link =
        p->keep == Keep::link && p->before.kind == sys::Kind::link;
    if (p->before.kind != sys::Kind::missing &&
        p->before.kind != sys::Kind::regular && !link)
      return failed(f, sys::kNotRegular, p->list());
    p->had_old = p->before.kind == sys::Kind::regular;
    record |= p->keep == Keep::old && p->had_old;
  }
  // From here on undo() takes back whatever of begin() was done.
  state_ = State::open;
  if (record) {
    failed_step = Step::record;
    if (write_record(ChangeRecord::Phase::begun, f)) return f.err;
  }
  failed_step = Step::aside;
  for (failed_part_ = 0; failed_part_ < parts_.size(); ++failed_part_)
    if (keep_aside(*parts_[failed_part_], f)) return f.err;
  return open_parts(f, failed_step);
}

int Change::open_parts(sys::Failure& f, Step& failed_step) {
  for (failed_part_ = 0; failed_part_ < parts_.size(); ++failed_part_) {
    Part* p = parts_[failed_part_].get();
    if (p->had_old && p->keep != Keep::old) {
      const std::string from = p->kept ? p->second() : p->list();
      int err = p->reader.open(from);
      if (err == 0 && !sys::same_file(p->reader.info(), p->before))
        err = sys::kChanged;
      if (err) {
        failed_step = Step::read;
        return failed(f, err, from);
      }
      p->reading = true;
    }
    const unsigned mode = p->had_old ? p->before.mode : 0666;
    if (int err = sys::create_new(p->temp(), mode, p->out)) {
      p->out = sys::kNoHandle;
      failed_step = Step::create;
      return failed(f, err, p->temp());
    }
    p->made = true;
    // The umask must not narrow an old list's permissions.
    if (p->had_old) sys::set_mode(p->out, p->before.mode);
  }
  return 0;
}

void Change::close_files() {
  for (const auto& p : parts_) {
    p->reader.close();
    if (p->out != sys::kNoHandle) sys::close_file(p->out);
    p->out = sys::kNoHandle;
  }
}

int Change::place_all(sys::Failure& f) {
  for (failed_part_ = 0; failed_part_ < parts_.size(); ++failed_part_) {
    Part* p = parts_[failed_part_].get();
    if (p->placed) continue;
    int err = p->had_old || p->keep == Keep::link
                  ? sys::rename_over(p->temp(), p->list())
                  : sys::rename_new(p->temp(), p->list());
    if (err) return failed(f, err, p->list());
    p->made = false;
    p->placed = true;
  }
  return 0;
}

// A commit that failed midway: each list placed goes back (its kept name
// renamed over it, or removed where there was none before), the rest
// goes, and so does the record. False where a list can't be put back:
// the record then stays committing, for the next run to finish.
bool Change::put_back() {
  for (auto it = parts_.rbegin(); it != parts_.rend(); ++it) {
    Part& p = **it;
    if (!p.placed) continue;
    int err = p.kept                 ? sys::rename_over(p.second(), p.list())
              : p.keep == Keep::link ? EXDEV
                                     : sys::remove_file(p.list());
    if (err) return false;
    p.kept = false;
    p.placed = false;
  }
  state_ = State::open;
  undo();
  return true;
}

int Change::commit(sys::Failure& f) {
  check("commit", {State::open, State::committing, State::placed});
  if (state_ == State::open) {
    for (failed_part_ = 0; failed_part_ < parts_.size(); ++failed_part_) {
      Part* p = parts_[failed_part_].get();
      p->reader.close();
      int err = p->out == sys::kNoHandle ? EBADF : sys::close_file(p->out);
      p->out = sys::kNoHandle;
      if (err) return failed(f, err, p->temp());
    }
    // Nobody else may have put a file under a list's name meanwhile.
    for (failed_part_ = 0; failed_part_ < parts_.size(); ++failed_part_) {
      Part* p = parts_[failed_part_].get();
      sys::FileInfo now;
      if (int err = sys::look(p->list(), now)) return failed(f, err, p->list());
      if (p->before.kind != sys::Kind::missing ? !sys::same_file(now, p->before)
                                               : now.kind != sys::Kind::missing)
        return failed(f, sys::kChanged, p->list());
    }
    if (recorded_ && write_record(ChangeRecord::Phase::committing, f))
      return f.err;
    state_ = State::committing;
  }
  if (state_ == State::committing) {
    if (place_all(f)) {
      put_back();
      return f.err;
    }
    state_ = State::placed;
  }
  // The renames last once the folders are synced.
  if (!synced_) {
    for (failed_part_ = 0; failed_part_ < parts_.size(); ++failed_part_)
      if (int err = sync_entries(parts_[failed_part_]->place.folder))
        return failed(f, err, parts_[failed_part_]->place.folder);
    synced_ = true;
  }
  if (recorded_) {
    const std::string record = sys::join(".", kChangeRecord);
    if (int err = sys::remove_file(record); err && err != ENOENT)
      return failed(f, err, record);
    recorded_ = false;
    sync_entries(".");
  }
  for (const auto& p : parts_) {
    if (!p->kept || p->keep != Keep::spare) continue;
    if (int err = remove_if_there(p->second()))
      return failed(f, err, p->second());
    p->kept = false;
    // Its removal need not last: a spare copy found again goes again.
    sync_entries(p->place.folder);
  }
  state_ = State::done;
  return 0;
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
  if (recorded_ && gone) {
    sys::remove_file(sys::join(".", kChangeRecord));
    recorded_ = false;
    sync_entries(".");
  }
  for (const auto& p : parts_) sync_entries(p->place.folder);
  state_ = State::undone;
}

}  // namespace names
