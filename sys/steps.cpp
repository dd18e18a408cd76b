/*
 * Ends the process when a step is refused, flushing the message first because _Exit runs no exit
 * handlers.
 */
#include "sys/steps.h"

#include <cstdio>
#include <cstdlib>

namespace sys {

void wrong_step(const char* what, const char* step, const char* state) {
  std::fprintf(stderr,
               "varniko: %s: the step \"%s\" can't be taken in the state "
               "\"%s\"\n",
               what, step, state);
  std::fflush(stderr);
  std::_Exit(255);
}

}  // namespace sys
