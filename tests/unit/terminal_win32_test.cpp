// The Windows console's typed text, UTF-16, as UTF-8, and its control
// events at the name prompt (the Windows build only).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/input.h"
#include "console/terminal.h"
#include "console/terminal_win32.h"

namespace {

// What a Windows console hands over, in the pieces its reads return.
TEST(WindowsConsole, Utf16BecomesUtf8AcrossReads) {
  struct {
    std::vector<std::u16string> reads;
    std::string want;
    char16_t pending;  // left waiting after the last read
  } cases[] = {
      {{u"Jos\u00e9\r\n"}, "Jos\xc3\xa9\r\n", 0},
      {{u"\u20ac \uffff \u0800 \u07ff"},
       "\xe2\x82\xac \xef\xbf\xbf \xe0\xa0\x80 \xdf\xbf",
       0},
      {{u"\U0001F600\U0010FFFF\U00010000"},
       "\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf\xf0\x90\x80\x80",
       0},
      {{u"a\xd83d",
        u"\xde00"
        u"b"},
       "a\xf0\x9f\x98\x80"
       "b",
       0},
      {{u"a\xd83d"}, "a", 0xD83D},
      {{u"\xd83d", u"", u"\xde00"}, "\xf0\x9f\x98\x80", 0},
      // Halves alone.
      {{u"\xde00"
        u"a"},
       "\xef\xbf\xbd"
       "a",
       0},
      {{u"\xd83d"
        u"a"},
       "\xef\xbf\xbd"
       "a",
       0},
      {{u"\xd83d", u"\xd83d\xde00"}, "\xef\xbf\xbd\xf0\x9f\x98\x80", 0},
      {{u"\xd83d", u"\r\n"}, "\xef\xbf\xbd\r\n", 0},
  };
  for (const auto& c : cases) {
    std::string out;
    char16_t pending = 0;
    for (const auto& r : c.reads) console::utf16_to_utf8(r, pending, out);
    EXPECT_EQ(out, c.want) << testing::PrintToString(c.want);
    EXPECT_EQ(pending, c.pending) << testing::PrintToString(c.want);
  }
}

// Ctrl-Break and Ctrl-C, as the system hands them to the control
// handler, while a typed entry can be cancelled: the handler takes them
// (the process goes on), and the next read returns the cancel once.
TEST(WindowsConsole, CtrlBreakAndCtrlCCancelTheEntry) {
  for (DWORD type : {CTRL_BREAK_EVENT, CTRL_C_EVENT}) {
    console::CancelOnInterrupt cancel;
    EXPECT_FALSE(cancel.pressed());
    EXPECT_TRUE(console::control_event(type)) << type;
    EXPECT_TRUE(cancel.pressed()) << type;
    char b;
    EXPECT_EQ(console::read_input(&b, 1, 0), console::kKeyCancelled) << type;
    EXPECT_FALSE(cancel.pressed()) << type;
  }
}

// Closing the window is no cancel: the handler leaves it to the system.
TEST(WindowsConsole, ClosingIsNoCancel) {
  console::CancelOnInterrupt cancel;
  EXPECT_FALSE(console::control_event(CTRL_CLOSE_EVENT));
  EXPECT_FALSE(cancel.pressed());
}

}  // namespace
