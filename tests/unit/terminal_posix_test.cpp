// Ctrl-C (SIGINT) while a CancelOnInterrupt lives: read_input returns
// kKeyCancelled once for the press, and SIGINT's handler is what it
// was afterwards (the POSIX build only).
#include <signal.h>

#include <gtest/gtest.h>

#include "console/input.h"
#include "console/terminal.h"

namespace {

volatile sig_atomic_t seen = 0;
void count_seen(int) { seen = seen + 1; }

// A read of standard input that does not wait.
long read_now() {
  char b;
  return console::read_input(&b, 1, 0);
}

TEST(PosixTerminal, CtrlCCancelsOnceAndHandlerComesBack) {
  signal(SIGINT, count_seen);
  seen = 0;
  {
    console::CancelOnInterrupt cancel;
    EXPECT_FALSE(cancel.pressed());
    raise(SIGINT);
    EXPECT_TRUE(cancel.pressed());
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(read_now(), console::kKeyCancelled);
    EXPECT_FALSE(cancel.pressed());
    EXPECT_NE(read_now(), console::kKeyCancelled);
    // Two presses before a read are one cancel: the entry ends once.
    raise(SIGINT);
    raise(SIGINT);
    EXPECT_EQ(read_now(), console::kKeyCancelled);
    EXPECT_NE(read_now(), console::kKeyCancelled);
    raise(SIGINT);  // left when the entry ends: no cancel after it
  }
  EXPECT_NE(read_now(), console::kKeyCancelled);
  raise(SIGINT);
  EXPECT_EQ(seen, 1);
  signal(SIGINT, SIG_DFL);
}

// SIGINT ignored by whoever started the program stays ignored.
TEST(PosixTerminal, IgnoredCtrlCStaysIgnored) {
  signal(SIGINT, SIG_IGN);
  {
    console::CancelOnInterrupt cancel;
    raise(SIGINT);
    EXPECT_FALSE(cancel.pressed());
    EXPECT_NE(read_now(), console::kKeyCancelled);
  }
  struct sigaction now;
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  signal(SIGINT, SIG_DFL);
}

}  // namespace
