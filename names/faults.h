// The faults of a list's text as every report that names one words them:
// the check of the lists, the build and the additions. Each is the fault
// alone, without layout; a report adds what it does about it.
#pragma once

namespace names {

// A CR with text after it in its line (or a text of CR line ends and no
// LF at all): reading takes it for no line end.
constexpr const char kCrAloneFault[] =
    "a line end of CR alone, which reading joins to the next line";

// A Ctrl-Z with text after it: reading ends at the Ctrl-Z.
constexpr const char kCtrlZFault[] =
    "a Ctrl-Z ends the text here: what follows it is never read";

}  // namespace names
