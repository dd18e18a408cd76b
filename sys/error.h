// The error codes of the system layer and their texts.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace sys {

// Error codes are errno values (on Windows, the errno value nearest to
// the system's error); the negative ones are the layer's own, numbered
// down from -1 in the order of their texts in error.cpp.
constexpr int kNotRegular = -1;  // a FIFO, a device, a socket
constexpr int kChanged = -2;     // the file was replaced while in use
constexpr int kSameAsList = -3;  // SHELL.VOL is a name list's file
constexpr int kCaseTwins = -4;   // a folder holds a name in two spellings
// A list's text that reading it by the DOS rules changes, and so a
// rewrite of it would (the file and line go with the error's text); its
// text is the one wording of the fault wherever it is said.
constexpr int kCrAlone = -5;     // a CR not followed by a line feed
constexpr int kAfterCtrlZ = -6;  // text after the Ctrl-Z that ends it
// A last line without a line end whose characters are a multiple of the
// 24 a name takes: the line end an addition gives it makes a blank name.
constexpr int kOpenWhole = -7;

// A step that failed, as it travels up unchanged to the operation that
// tells the player: what could not be done (a sentence, without layout;
// empty where the operation says it), what the player can do about it
// (empty for nothing), the file or folder it concerns, the system's
// reason (an error code above), or for a fault of a file's own text, where
// no code gives the reason (err 0), the reason in words, and, for a line
// of a file, its line.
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
  std::string why;
};

// The system's reason for an error code.
std::string error_text(int err);
// The same for a code of the system's own (not one of the layer's).
std::string system_text(int err);

}  // namespace sys
