// A scratch folder for the unit tests that touch files.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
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
  // Writes a file of the folder; reads one back whole.
  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::string get(const std::string& name) const {
    std::ifstream f(path(name), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace temp
