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

std::string list_file(const std::string& folder, List list) {
  return sys::resolve_name(folder, list_names(list).file);
}

}  // namespace names
