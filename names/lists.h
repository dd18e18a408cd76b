// The files of a game folder that hold names: the two lists, and the
// working files of an addition that replaces one.
#pragma once

#include <cstddef>
#include <string>

#include "sys/error.h"

namespace names {

enum class List { first, last };

// The width of the records a list's names become in the game's table,
// and so the longest name it can hold whole.
constexpr std::size_t record_width(List list) {
  return list == List::first ? 12 : 14;
}

struct ListNames {
  const char* display;  // as messages and documents spell it
  const char* file;     // the name the program makes and looks for
};

// NAMESF.NEW / namesf.new, NAMESL.NEW / namesl.new.
const ListNames& list_names(List list);

// The old list kept under a second name until the new one is in place,
// and the new list while it is written. Both lie beside the list.
extern const char kWorkingNew[];
extern const char kWorkingTmp[];
// The new list's name when working.tmp is a file to keep: the file an
// addition takes its names from.
extern const char kWorkingTmp2[];

// The name of a list's file in folder: as it is on disk (found ignoring
// case), or the lower-case name when it is missing. Returns 0, or the
// error of sys::resolve_name: the folder's names can't be read, so the
// list is neither found nor missing, or it holds the list in two
// spellings (sys::kCaseTwins), so that neither is the list.
int list_file(const std::string& folder, List list, std::string& file);

// A folder as a message names it: its full path where it has one.
std::string folder_shown(const std::string& folder);

// What a run says of a file it cannot look for (err, an error of
// list_file or sys::resolve_name for the file in folder): "Can't look for
// FILE: this folder can't be read", or, for two spellings, "Can't use
// FILE: this folder holds it twice, as A and B"; its file is the folder,
// by its full path where it has one.
sys::Failure unlisted(const std::string& file, int err,
                      const std::string& folder = ".");

}  // namespace names
