// The checks before names are merged into a list (the merge itself
// replaces it through a names::Change), and the encoding names added to it
// take.
#pragma once

#include <cstdint>
#include <string>

#include "names/change.h"
#include "names/cp437.h"
#include "names/list_reader.h"
#include "names/lists.h"
#include "names/places.h"
#include "sys/file.h"

namespace names {

// Why a list cannot take new names without losing something.
enum class Unmergeable {
  none,
  unwritable,    // the list (read-only), its folder or its mount
  after_ctrl_z,  // text after a Ctrl-Z, which reading drops
  cr_only,       // a line end of CR alone: reading would join the lines
  open_whole,    // a last line without a line end whose characters are a
                 // multiple of 24: the line end added makes a blank name
  unreadable,    // cannot be read at all (err says why)
};

struct ListCheck {
  Unmergeable why = Unmergeable::none;
  int err = 0;             // the system's reason, where there is one
  std::string file;        // the file (or folder) it concerns
  std::uint64_t line = 0;  // the line of the list it concerns, if one
};

// What reading a list by the DOS rules would change in its text, read to
// its end through in: the first line ended by CR alone (or a text with
// CRs and no LF at all), text after the Ctrl-Z that ends it, or a last
// line that a line end would give one more name (open_whole). why is none
// or one of those, unreadable when reading failed.
ListCheck text_faults(ListReader& in);

// Whether new names can be merged into the list at place: it can be
// opened, it and its folder can be written, and, with read_text, reading
// it drops no text (it is read whole for that; the merge itself finds the
// same as it goes). A missing list only needs its folder.
ListCheck check_list(const Place& place, bool read_text);

// The encoding of a list: UTF-8 when it starts with the byte-order mark,
// or when its first line holding a byte above 127 is UTF-8; code page 437
// otherwise, and for an empty one. Read only as far as that needs.
Encoding list_encoding(ListReader& in);
// The same for the list at place, the one that names added to it take. A
// missing list is code page 437. Returns 0, or the error of reading it.
int list_encoding(const Place& place, Encoding& e);

}  // namespace names
