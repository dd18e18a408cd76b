#include "names/folder.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace names {

std::string resolve_name(const char* lower) {
  struct stat st;
  if (lstat(lower, &st) == 0) return lower;
  std::string found;
  if (DIR* dir = opendir(".")) {
    while (struct dirent* e = readdir(dir)) {
      // Of several spellings take the first in byte order, so the choice
      // does not depend on the directory's order.
      if (strcasecmp(e->d_name, lower) == 0 &&
          (found.empty() || found > e->d_name))
        found = e->d_name;
    }
    closedir(dir);
  }
  return found.empty() ? lower : found;
}

}  // namespace names
