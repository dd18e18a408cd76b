// What only the Windows console layer has: its typed text's conversion
// and its control handler.
#pragma once

#include <string>
#include <string_view>

namespace console {

// UTF-16 text, as a Windows console hands over what is typed, appended to
// out as UTF-8. A high surrogate that ends the text waits in pending (0:
// none) for the low one that starts the next call; a surrogate without its
// other half becomes U+FFFD.
void utf16_to_utf8(std::u16string_view text, char16_t& pending,
                   std::string& out);

// The console's control handler, as the system calls it on its own
// thread for an event (CTRL_C_EVENT, CTRL_BREAK_EVENT, ...): true when it
// dealt with the event.
bool control_event(unsigned long type);

}  // namespace console
