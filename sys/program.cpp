#include "sys/program.h"

#include "sys/file.h"
#include "varniko_config.h"

namespace sys {
namespace {

bool has_file(const std::string& path) {
  FileInfo info;
  return look_through(path, info) == 0 && info.kind == Kind::regular;
}

}  // namespace

std::string startup_folder() {
  std::string program = program_path();
  if (!program.empty()) {
    std::string beside =
        *VARNIKO_DATA_FROM_PROGRAM
            ? join(folder_of(program), VARNIKO_DATA_FROM_PROGRAM)
            : folder_of(program);
    if (has_file(join(beside, "NAMESF.NEW"))) {
      std::string full = full_path(beside);
      if (!full.empty()) return full;
    }
  }
  // Configured as an absolute path; none where the lists only ever come
  // beside the program.
  if (*VARNIKO_DATA_PATH && has_file(join(VARNIKO_DATA_PATH, "NAMESF.NEW")))
    return VARNIKO_DATA_PATH;
  return "";
}

}  // namespace sys
