// The old way out of a failed operation, while the build and the undo
// still take it: the failure printed and the program ended.
#pragma once

#include "console/outcome.h"

namespace console {

[[noreturn]] void fatal(const char* message, const char* detail = nullptr);

}  // namespace console
