// The end every viewer test expects from Esc: status 0 and the terminal as
// the shell had it. Header-only, for every test binary that drives the viewer.
#pragma once

#include <gtest/gtest.h>
#include <termios.h>

#include "terminal_harness.h"

namespace e2e {

/// Presses Esc and expects the viewer to end with status 0, off the
/// alternate screen, the cursor shown, the line modes back.
inline void ExpectCleanExit(Terminal& terminal) {
  terminal.Press("Esc");
  const auto status = terminal.WaitForExit();
  ASSERT_TRUE(status.has_value()) << terminal.Dump();
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
  EXPECT_FALSE(terminal.AltScreen()) << "the terminal is given back";
  EXPECT_TRUE(terminal.CursorVisible());
  const termios modes = terminal.Modes();
  EXPECT_TRUE(modes.c_lflag & ECHO);
  EXPECT_TRUE(modes.c_lflag & ICANON);
}

}  // namespace e2e
