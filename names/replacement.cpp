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
  c.file = path;
  if ((c.err = sys::look_through(path, info)) != 0) {
    c.why = Unmergeable::unreadable;
    return c;
  }
  if (info.kind != sys::Kind::missing) {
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
  if (int err = sys::look_through(path, info)) return err;
  if (info.kind == sys::Kind::missing) return 0;
  ListFile f;
  if (int err = f.open(path)) return err;
  e = list_encoding(f.reader());
  return f.reader().error();
}

}  // namespace names
