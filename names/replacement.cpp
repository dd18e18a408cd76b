#include "names/replacement.h"

#include <cerrno>

namespace names {

bool text_faults(ListReader& in, sys::Failure& f) {
  std::uint64_t open_whole = 0;
  ListLine line;
  while (in.next(line)) {
    if (in.cr_alone_line()) break;
    if (line.open_whole) open_whole = line.number;
  }
  if (in.error())
    f = {"", f.file, in.error()};
  else if (in.cr_alone_line())
    f = {"", f.file, sys::kCrAlone, in.cr_alone_line()};
  else if (open_whole)
    // Before what follows a Ctrl-Z: the merge meets this line first.
    f = {"", f.file, sys::kOpenWhole, open_whole};
  else if (in.text_after_ctrl_z())
    f = {"", f.file, sys::kAfterCtrlZ, in.ctrl_z_line()};
  else
    return true;
  return false;
}

int text_fault(MergeStop stop) {
  switch (stop) {
    case MergeStop::cr_break:
      return sys::kCrAlone;
    case MergeStop::after_ctrl_z:
      return sys::kAfterCtrlZ;
    case MergeStop::open_whole:
      return sys::kOpenWhole;
    default:
      return 0;
  }
}

sys::Failure list_fault(const Place& place, int err, std::uint64_t line) {
  const std::string display = list_names(place.list).display;
  std::string what = display + " can't be read";
  if (err == sys::kAfterCtrlZ)
    what = "text after a Ctrl-Z in " + display + " would be lost";
  else if (err == sys::kCrAlone)
    what = display + " ends its lines with CR alone";
  else if (err == sys::kOpenWhole)
    what = display + " ends in a line that a line end would give a blank name";
  return {what, place.path(), err, line};
}

bool check_list(const Place& place, bool read_text, sys::Failure& f) {
  const std::string path = place.path();
  const std::string display = list_names(place.list).display;
  sys::FileInfo info;
  if (int err = sys::look_through(path, info))
    return f = list_fault(place, err), false;
  if (info.kind != sys::Kind::missing) {
    ListFile list;
    if (int err = list.open(path)) return f = list_fault(place, err), false;
    if (int err = sys::can_write(path))
      return f = {display + " can't be written", path, err}, false;
    if (read_text && !text_faults(list.reader(), f))
      return f = list_fault(place, f.err, f.line), false;
  }
  if (int err = sys::can_write(place.folder)) {
    const std::string full = sys::full_path(place.folder);
    f = {display + " can't be written", full.empty() ? place.folder : full,
         err};
    return false;
  }
  return true;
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
