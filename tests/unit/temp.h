// A scratch folder for the unit tests that touch files.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace temp {

// A new, empty folder in the system's temporary folder, removed with all
// it holds when the object goes. Throws when none can be made.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::random_device seed;
    do {
      dir_ =
          std::filesystem::temp_directory_path() /
          ("varniko-test-" + std::to_string(seed()) + std::to_string(seed()));
    } while (!std::filesystem::create_directory(dir_));  // false: taken
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::string folder() const { return dir_.string(); }
  // The path of the entry called name in the folder.
  std::string path(const std::string& name) const {
    return (dir_ / name).string();
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace temp
