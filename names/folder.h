// Finding the game's files in the current directory by name.
#pragma once

#include <string>

namespace names {

// The name to open for a file the program knows in lower case: the name
// itself when it exists, else an entry of the current directory that
// matches it ignoring ASCII case (files copied from DOS are often in
// capitals), else the lower-case name.
std::string resolve_name(const char* lower);

}  // namespace names
