// The steps of a change of files kept as one state, checked before each
// step in every build: a step taken in a state it can't follow is a fault
// of the program, and going on could lose a file.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace sys {

// Checks that a change in state now may take step, which only a state of
// allowed may take; the states' names are given by name_of. Else says on
// standard error which step of what was tried in which state, and ends
// the run with status 255.
template <class State, class NameOf>
void check_step(const char* what, const char* step, State now,
                std::initializer_list<State> allowed, NameOf name_of) {
  if (std::find(allowed.begin(), allowed.end(), now) != allowed.end()) return;
  std::fprintf(stderr,
               "varniko: %s: the step \"%s\" can't be taken in the state "
               "\"%s\"\n",
               what, step, name_of(now));
  std::fflush(stderr);
  std::_Exit(255);
}

}  // namespace sys
