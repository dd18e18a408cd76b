// The steps of a change of files kept as one state, checked before each
// step in every build: a step taken in a state it can't follow is a fault
// of the program, and going on could lose a file.
#pragma once

#include <initializer_list>

namespace sys {

// Says on standard error which step of what was tried in which state,
// and ends the run with status 255.
[[noreturn]] void wrong_step(const char* what, const char* step,
                             const char* state);

// Checks that a change in state now may take step, which only a state of
// allowed may take; the states' names are given by name_of.
template <class State, class NameOf>
void check_step(const char* what, const char* step, State now,
                std::initializer_list<State> allowed, NameOf name_of) {
  for (State s : allowed)
    if (s == now) return;
  wrong_step(what, step, name_of(now));
}

}  // namespace sys
