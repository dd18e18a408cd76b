/*
 * Maps a list to its file names, looks its file up in a folder, and words the failure when that
 * lookup gives an error instead of a name.
 */
#include "names/lists.h"

#include "sys/file.h"

namespace names {

const char kWorkingNew[] = "working.new";
const char kWorkingTmp[] = "working.tmp";
const char kWorkingTmp2[] = "working.tm2";

const ListNames& list_names(List list) {
  static const ListNames kNames[] = {{"NAMESF.NEW", "namesf.new"},
                                     {"NAMESL.NEW", "namesl.new"}};
  return kNames[list == List::first ? 0 : 1];
}

int list_file(const std::string& folder, List list, std::string& file) {
  return sys::resolve_name(folder, list_names(list).file, file);
}

std::string folder_shown(const std::string& folder) {
  const std::string full = sys::full_path(folder);
  return full.empty() ? folder : full;
}

sys::Failure unlisted(const std::string& file, int err,
                      const std::string& folder) {
  sys::Failure f{"", folder_shown(folder), err};
  if (err != sys::kCaseTwins) {
    f.what = "Can't look for " + file + ": this folder can't be read";
    return f;
  }
  // The error alone carries no spellings, so the lookup is run again for them. The folder may have
  // changed since: any result but kCaseTwins, 0 included, leaves name and twin unused and puts the
  // message in the past tense.
  std::string lower = file, name, twin;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (sys::resolve_name(folder, lower.c_str(), name, &twin) != sys::kCaseTwins)
    f.what = "Can't use " + file + ": this folder held it twice";
  else
    f.what = "Can't use " + file + ": this folder holds it twice, as " + name +
             " and " + twin;
  return f;
}

}  // namespace names
