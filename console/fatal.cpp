/*
 * Ends the program through report(), a null text counting as empty.
 */
#include "console/fatal.h"

#include <cstdlib>

namespace console {

void fatal(const char* message, const char* detail) {
  std::exit(report(failure(message ? message : "", detail ? detail : "")));
}

}  // namespace console
