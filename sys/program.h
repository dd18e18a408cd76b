// Where the program and its startup name lists are.
#pragma once

#include <string>

namespace sys {

// The folder the startup name lists were installed in: the one beside the
// program (found through its own path), else the one it was configured to
// install them in; empty when neither holds them.
std::string startup_folder();

}  // namespace sys
