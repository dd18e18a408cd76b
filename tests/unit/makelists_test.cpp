// The judgement of the startup last-name list that --make-lists copies:
// only a list that the build draws whole, with room for the player's
// names, and that --check passes.
#include "editor/makelists.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// n lines "A0000001" ... in byte order, as DOS text.
std::string rising(std::size_t n) {
  std::string text;
  for (std::size_t k = 1; k <= n; ++k) {
    std::string digits = std::to_string(k);
    text += "A" + std::string(7 - digits.size(), '0') + digits + "\r\n";
  }
  return text;
}

TEST(MakeLists, TakesOnlyALastNameListThatIsDrawnWholeAndChecksClean) {
  struct Case {
    std::string text;
    std::size_t line;  // 0: taken, else the line refused
    const char* why;
  } cases[] = {
      {"Adams\r\nBaker\r\nZed\r\n", 0, ""},
      {"Abcdefghijklmn\r\n", 0, ""},  // as long as a record
      {rising(30000), 0, ""},
      {"", 0, "no names"},
      {rising(30001), 30001, "past line 30000"},
      {"Adams\r\nBaker", 2, "no line end"},
      {"Adams\nBaker\r\n", 1, "not ended by CR LF"},
      {"Adams\r\n\r\nBaker\r\n", 2, "a blank line"},
      {"Abcdefghijklmno\r\n", 1, "longer than a last name's record"},
      {"Adams\r\nBa ker\r\n", 2, "not printable ASCII"},
      {"Adams\r\nB\xc3\xa9la\r\n", 2, "not printable ASCII"},
      // What reading skips or ends at is no printable ASCII either.
      {"\xef\xbb\xbf" "Adams\r\n", 1, "not printable ASCII"},
      {"Adams\r\n\x1a" "Baker\r\n", 2, "not printable ASCII"},
      {"Adams\r\nBa\x1aker\r\n", 2, "not printable ASCII"},
      {"Adams\r\nBa\rker\r\n", 2, "not printable ASCII"},
      {"Baker\r\nAdams\r\n", 2, "not after the line before"},
      {"Adams\r\nAdams\r\n", 2, "or a repeat"},
  };
  for (const Case& c : cases) {
    std::size_t lines = 0;
    sys::Failure fault;
    const std::string why =
        editor::last_names_fit(c.text, lines, fault) ? "" : fault.why;
    const std::string shown = c.text.substr(0, 40);
    EXPECT_EQ(fault.line, c.line) << shown;
    if (*c.why == 0)
      EXPECT_EQ(why, "") << shown;
    else
      EXPECT_NE(why.find(c.why), std::string::npos) << shown << ": " << why;
  }
}

}  // namespace
