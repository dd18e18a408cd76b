// Where the program and its startup name lists are.
#pragma once

#include <string>

namespace sys {

// The folder the startup name lists were installed in, which the program
// reads and never writes: the one the install lays out beside the program
// (found through its own path: startup\ beside varniko.exe on Windows,
// ../share/varniko elsewhere), else the one it was configured to install
// them in; empty when neither holds them.
std::string startup_folder();

// Whether an argument is the system's own way to ask a program for help
// ("/?" on Windows; none elsewhere).
bool is_help_switch(const std::string& arg);

}  // namespace sys
