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
#include "sys/error.h"
#include "sys/file.h"

namespace names {

// What reading a list by the DOS rules would change in its text, read to
// its end through in: false, with f's err sys::kCrAlone (the first line
// ended by CR alone, or a text with CRs and no LF at all), sys::kOpenWhole
// (a last line that a line end would give one more name) or
// sys::kAfterCtrlZ (text after the Ctrl-Z that ends it) and its line, or
// the error of reading it.
bool text_faults(ListReader& in, sys::Failure& f);

// Why new names can't go into the list at place, as the clause an
// operation's refusal ends with: its text's fault (err, one of
// text_faults') at line, or err the error of reading it.
sys::Failure list_fault(const Place& place, int err, std::uint64_t line = 0);

// Whether new names can be merged into the list at place: it can be
// opened, it and its folder can be written, and, with read_text, reading
// it drops no text (it is read whole for that; the merge itself finds the
// same as it goes). A missing list only needs its folder. False, with why
// as list_fault() says it ("NAMESF.NEW can't be written").
bool check_list(const Place& place, bool read_text, sys::Failure& f);

// The encoding of a list: UTF-8 when it starts with the byte-order mark,
// or when its first line holding a byte above 127 is UTF-8; code page 437
// otherwise, and for an empty one. Read only as far as that needs.
Encoding list_encoding(ListReader& in);
// The same for the list at place, the one that names added to it take. A
// missing list is code page 437. Returns 0, or the error of reading it.
int list_encoding(const Place& place, Encoding& e);

}  // namespace names
