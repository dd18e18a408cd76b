// Choice ?: the documentation menu and its six pages.
#pragma once

namespace help {

// The documentation loop; returns on X, x or end of input.
void help();

}  // namespace help
