// The error codes of the system layer and their texts.
#pragma once

#include <string>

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

// The system's reason for an error code.
std::string error_text(int err);

}  // namespace sys
