#include "names/replacement.h"

#include <cerrno>

namespace names {

ListCheck text_faults(ListReader& in) {
  ListCheck c;
  std::uint64_t open_whole = 0;
  ListLine line;
  while (in.next(line)) {
    if (in.cr_alone_line()) break;
    if (line.open_whole) open_whole = line.number;
  }
  if ((c.err = in.error()) != 0) {
    c.why = Unmergeable::unreadable;
  } else if ((c.line = in.cr_alone_line()) != 0) {
    c.why = Unmergeable::cr_only;
  } else if (open_whole) {
    // Before what follows a Ctrl-Z: the merge meets this line first.
    c.why = Unmergeable::open_whole;
    c.line = open_whole;
  } else if (in.text_after_ctrl_z()) {
    c.why = Unmergeable::after_ctrl_z;
    c.line = in.ctrl_z_line();
  }
  return c;
}

ListCheck check_list(const Place& place, bool read_text) {
  ListCheck c;
  const std::string path = place.path();
  sys::FileInfo info;
  sys::look_through(path, info);
  if (info.kind != sys::Kind::missing) {
    c.file = path;
    ListFile f;
    if ((c.err = f.open(path)) != 0) {
      c.why = Unmergeable::unreadable;
      return c;
    }
    if ((c.err = sys::can_write(path)) != 0) {
      c.why = Unmergeable::unwritable;
      return c;
    }
    if (read_text) {
      ListCheck t = text_faults(f.reader());
      if (t.why != Unmergeable::none) {
        t.file = path;
        return t;
      }
    }
  }
  if ((c.err = sys::can_write(place.folder)) != 0) {
    c.why = Unmergeable::unwritable;
    std::string full = sys::full_path(place.folder);
    c.file = full.empty() ? place.folder : full;
  }

  return c;
}

Encoding list_encoding(ListReader& in) {
  ListLine line;
  for (;;) {
    const bool more = in.next(line);
    if (in.bom()) return Encoding::utf8;
    if (!more) return Encoding::cp437;
    if (line.high) return line.utf8 ? Encoding::utf8 : Encoding::cp437;
  }
}

int list_encoding(const Place& place, Encoding& e) {
  e = Encoding::cp437;
  const std::string path = place.path();
  sys::FileInfo info;
  sys::look_through(path, info);
  if (info.kind == sys::Kind::missing) return 0;
  ListFile f;
  if (int err = f.open(path)) return err;
  e = list_encoding(f.reader());
  return f.reader().error();
}

namespace {

// A step that failed: f says on which file and why. Returns err.
int failed(Failure& f, int err, const std::string& file) {
  f = {err, file};
  return err;
}

}  // namespace

Replacement::Replacement(const Place& place, bool keep_spare, const char* temp)
    : place_(place), keep_spare_(keep_spare), temp_(temp) {}

Replacement::~Replacement() {
  // Gone while open (an exception unwound through it, such as an
  // allocation that failed): what begin() made goes, the old list is
  // whole in its place. Once placed only a spare copy may be left, which
  // the next run removes.
  if (state_ == State::open) {
    try {
      undo();
    } catch (...) {
      // What is left is a leftover that the next run puts right.
    }
  }
  close_files();
}

void Replacement::close_files() {
  old_.close();
  if (out_ != sys::kNoHandle) sys::close_file(out_);
  out_ = sys::kNoHandle;
}

int Replacement::begin(Failure& f, Step& failed_step) {
  if (state_ != State::fresh) return failed(f, EINVAL, place_.path());
  const std::string list = place_.path();
  const std::string working = place_.beside(kWorkingNew);
  sys::look(list, before_);
  had_old_ = before_.kind == sys::Kind::regular;
  // From here on undo() takes back whatever of begin() was done.
  state_ = State::open;
  if (had_old_ && keep_spare_) {
    // A second name where the file system has hard links. Without them
    // the old list stays under its own name alone: it is never moved
    // aside, so that it is never missing, whenever a run is stopped.
    int err = sys::link_new(list, working);
    if (err == 0) {
      spare_ = true;
    } else if (err == EEXIST) {
      failed_step = Step::aside;
      return failed(f, err, working);
    }
  }
  if (had_old_) {
    const std::string from = spare_ ? working : list;
    int err = old_.open(from);
    if (err == 0 && !sys::same_file(old_.info(), before_)) err = sys::kChanged;
    if (err) {
      failed_step = Step::read;
      return failed(f, err, from);
    }
  }
  if (int err = sys::create_new(temp(), had_old_ ? before_.mode : 0666, out_)) {
    out_ = sys::kNoHandle;
    failed_step = Step::create;
    return failed(f, err, temp());
  }
  made_ = true;
  // The umask must not narrow an old list's permissions.
  if (had_old_) sys::set_mode(out_, before_.mode);
  return 0;
}

int Replacement::commit(Failure& f) {
  const std::string list = place_.path();
  if (state_ == State::open) {
    old_.close();
    int err = out_ == sys::kNoHandle ? EBADF : sys::close_file(out_);
    out_ = sys::kNoHandle;
    if (err) return failed(f, err, temp());
    // Nobody else may have put a file under the list's name meanwhile.
    sys::FileInfo now;
    sys::look(list, now);
    if (had_old_ ? !sys::same_file(now, before_)
                 : now.kind != sys::Kind::missing)
      return failed(f, sys::kChanged, list);
    err = had_old_ ? sys::rename_over(temp(), list)
                   : sys::rename_new(temp(), list);
    if (err) return failed(f, err, list);
    made_ = false;
    state_ = State::placed;
  }
  if (state_ != State::placed) return failed(f, EINVAL, list);
  // The rename lasts once the folder is synced. A folder that this user
  // may write but not read (mode 0333) cannot be opened to be synced: the
  // rename stands as the system keeps it.
  if (!synced_) {
    int err = sys::sync_folder(place_.folder);
    if (err && err != EACCES && err != EPERM)
      return failed(f, err, place_.folder);
    synced_ = true;
  }
  if (spare_) {
    const std::string working = place_.beside(kWorkingNew);
    if (int err = sys::remove_file(working); err && err != ENOENT)
      return failed(f, err, working);
    spare_ = false;
    // Its removal need not last: a spare copy found again goes again.
    sys::sync_folder(place_.folder);
  }
  state_ = State::done;
  return 0;
}

void Replacement::undo() {
  if (state_ != State::open) return;
  close_files();
  if (made_) sys::remove_file(temp());
  made_ = false;
  if (spare_) sys::remove_file(place_.beside(kWorkingNew));
  spare_ = false;
  sys::sync_folder(place_.folder);
  state_ = State::undone;
}

}  // namespace names
