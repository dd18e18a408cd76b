// The error codes of the system layer and their texts.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace sys {

// Error codes are errno values (on Windows, the errno value nearest to
// the system's error); the negative ones are the layer's own.
constexpr int kNotRegular = -1;  // a FIFO, a device, a socket
constexpr int kChanged = -2;     // the file was replaced while in use
constexpr int kSameAsList = -3;  // SHELL.VOL is a name list's file
constexpr int kCaseTwins = -4;   // a folder holds a name in two spellings
// A list's text that a rewrite of it would change (the file and line go
// with the error's text).
constexpr int kCrAlone = -5;     // a line end of CR alone
constexpr int kAfterCtrlZ = -6;  // text after the Ctrl-Z that ends it

// A step that failed, as it travels up unchanged to the operation that
// tells the player: what could not be done (a sentence, without layout;
// empty where the operation says it), what the player can do about it
// (empty for nothing), the file or folder it concerns, the system's
// reason (an error code above) and, for a list, its line.
struct Failure {
  Failure() = default;
  Failure(std::string what_, std::string file_, int err_,
          std::uint64_t line_ = 0, std::string hint_ = {})
      : what(std::move(what_)), file(std::move(file_)), err(err_),
        line(line_), hint(std::move(hint_)) {}
  std::string what;
  std::string file;
  int err = 0;
  std::uint64_t line = 0;
  std::string hint;
};

// The system's reason for an error code.
std::string error_text(int err);

}  // namespace sys
