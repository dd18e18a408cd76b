/*
 * Tells whether a list can be replaced without losing text, and which encoding added names should
 * take. check_list looks at the file, opens it, tests that it can be written and may read it
 * through text_faults, whose error code list_fault turns into a message. The list_encoding pair
 * reads only until the encoding is known.
 */
#include "names/replacement.h"

#include <cerrno>

namespace names {

bool text_faults(ListReader& in, sys::Failure& f) {
  ListLine line;
  // Stops at the first line ended by CR alone, since one is enough to refuse the list.
  while (!in.cr_alone_line() && in.next(line)) {
  }
  std::uint64_t at = 0;
  // A read error comes first, because a text cut short can't be judged; f.file stays as the caller
  // set it.
  if (in.error())
    f = {"", f.file, in.error()};
  else if (const int fault = in.text_fault(at))
    f = {"", f.file, fault, at};
  else
    return true;
  return false;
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
  // Checked even for a missing list, as the new one is created in this folder.
  if (int err = sys::can_write(place.folder))
    return f = {display + " can't be written", folder_shown(place.folder), err},
           false;
  return true;
}

Encoding list_encoding(ListReader& in) {
  EncodingSeen seen;
  ListLine line;
  while (!seen.known && in.next(line)) seen.take(line, in.bom());
  // A byte-order mark outweighs whatever the lines suggested.
  return in.bom() ? Encoding::utf8 : seen.encoding;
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
  // A failed read still leaves e set, from the lines read before it.
  return f.reader().error();
}

}  // namespace names
