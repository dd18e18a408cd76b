/*
 * Ties each list to its two spellings, finds its file in a folder, and words the report for a
 * folder whose names can't be read.
 */
#include "names/lists.h"

#include "sys/file.h"

namespace names {

const char kWorkingNew[] = "working.new";
const char kWorkingTmp[] = "working.tmp";

const ListNames& list_names(List list) {
  static const ListNames kFirst{"NAMESF.NEW", "namesf.new"};
  static const ListNames kLast{"NAMESL.NEW", "namesl.new"};
  return list == List::first ? kFirst : kLast;
}

int list_file(const std::string& folder, List list, std::string& file) {
  return sys::resolve_name(folder, list_names(list).file, file);
}

std::string unlisted_message(const std::string& file) {
  return "\nCan't look for " + file + ": this folder can't be read\n";
}

std::string unlisted_detail(const std::string& folder, int err) {
  // When no full path comes back, the folder as given stands in.
  std::string full = sys::full_path(folder);
  return (full.empty() ? folder : full) + ": " + sys::error_text(err);
}

}  // namespace names
