// The dirview binary's host options and its refusal to run without a terminal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/temp_dir.h"
#include "terminal_harness.h"

namespace {

using e2e::Terminal;

TEST(DirviewBinaryTest, HelpAndVersionAnswerWithoutTouchingTheTerminal) {
  struct Case {
    const char* option;
    const char* first_line;
  };
  for (const Case& c : {Case{"--help", "Usage: dirview [OPTION]... [X:][PATH\\][PATTERN]\r\n"},
                        Case{"-h", "Usage: dirview [OPTION]... [X:][PATH\\][PATTERN]\r\n"},
                        Case{"--version", "dirview " DIRVIEW_VERSION "\r\n"},
                        Case{"-V", "dirview " DIRVIEW_VERSION "\r\n"}}) {
    SCOPED_TRACE(c.option);
    Terminal terminal;
    ASSERT_TRUE(terminal.Start({DIRVIEW_BINARY, c.option}));
    const auto status = terminal.WaitForExit(3000);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 0);
    EXPECT_TRUE(terminal.Output().starts_with(c.first_line)) << terminal.Output();
    EXPECT_FALSE(terminal.EverAltScreen());
    EXPECT_EQ(terminal.Output().find('\x1b'), std::string::npos) << terminal.Output();
  }
}

// The printer's library and what it brings are loaded by the first printout,
// never by the loader at start.
TEST(DirviewBinaryTest, LinksNoPrintingTlsKerberosOrServiceDiscoveryLibrary) {
  FILE* listing = ::popen("ldd " DIRVIEW_BINARY " 2>&1", "r");
  ASSERT_NE(listing, nullptr);
  std::string libraries;
  char line[512];
  while (std::fgets(line, sizeof line, listing) != nullptr) {
    libraries += line;
  }
  ASSERT_EQ(::pclose(listing), 0) << libraries;
  // libc is shared in every build (ncursesw may be linked in), so the
  // listing is the real one.
  ASSERT_NE(libraries.find("libc.so.6"), std::string::npos) << libraries;
  for (const char* unwanted : {"libcups", "libgnutls", "libkrb5", "libgssapi", "libavahi",
                               "libdbus", "libsystemd", "libgcrypt"}) {
    EXPECT_EQ(libraries.find(unwanted), std::string::npos) << unwanted << " in\n" << libraries;
  }
}

TEST(DirviewBinaryTest, HelpTellsTheArgumentTheKeysAndTheHostFiles) {
  const e2e::CapturedRun run = e2e::RunWithoutTerminal({DIRVIEW_BINARY, "--help"});
  ASSERT_TRUE(run.status.has_value());
  EXPECT_EQ(run.status->code, 0);
  for (const char* part : {"PgUp",
                           "PgDn",
                           "Home",
                           "End",
                           "F1",
                           "F5",
                           "F9",
                           "Esc",
                           "C:\\",
                           "drive C: is the host's /",
                           "LONGNA~1.TXT",
                           "dirview 'SUB\\*.C'",
                           "PATH NOT FOUND !",
                           "INVALID DRIVE !",
                           "ACCESS DENIED !",
                           "PATH TOO LONG !",
                           "--sort=KEY",
                           "dirview /usr/bin           C:\\usr\\bin\\",
                           "names the entry itself; 'src/' or\n'src\\' lists its entries",
                           "MYFILE~1.TXT",
                           "Exit status"}) {
    EXPECT_NE(run.out.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(run.err, "");
}

TEST(DirviewBinaryTest, WithoutATerminalItListsOrSaysWhyInOneLine) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* out_start;
    const char* err_has;
  };
  const Case cases[] = {
      {{DIRVIEW_BINARY}, 0, " DIRVIEW ", nullptr},
      {{DIRVIEW_BINARY, "*.TXT"}, 0, " DIRVIEW ", nullptr},
      {{DIRVIEW_BINARY, "--help", "x"}, 0, "Usage: ", nullptr},
      {{DIRVIEW_BINARY, "a.c", "b.c"}, 2, "", "one argument at most"},
      {{DIRVIEW_BINARY, "-x"}, 2, "", "unknown option '-x'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const e2e::CapturedRun run = e2e::RunWithoutTerminal(c.arguments);
    ASSERT_TRUE(run.status.has_value());
    EXPECT_TRUE(run.status->exited);
    EXPECT_EQ(run.status->code, c.status);
    EXPECT_TRUE(run.out.starts_with(c.out_start)) << run.out;
    if (c.err_has == nullptr) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_TRUE(run.err.starts_with("dirview: ")) << run.err;
      EXPECT_TRUE(run.err.ends_with("\n"));
      EXPECT_NE(run.err.find(c.err_has), std::string::npos) << run.err;
    }
  }
}

TEST(DirviewBinaryTest, StandardInputOffTheTerminalIsRefusedStandardOutputOffIsTheListing) {
  for (bool stdin_off : {true, false}) {
    SCOPED_TRACE(stdin_off ? "standard input on /dev/null" : "standard output on /dev/null");
    Terminal terminal({.stdin_from_null = stdin_off, .stdout_to_null = !stdin_off});
    ASSERT_TRUE(terminal.Start({DIRVIEW_BINARY}));
    const auto status = terminal.WaitForExit(3000);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, stdin_off ? 2 : 0);
    if (stdin_off) {
      EXPECT_TRUE(terminal.WaitForText(0, "dirview: standard input must be a terminal"))
          << terminal.Dump();
    } else {
      EXPECT_EQ(terminal.Output(), "");
    }
    EXPECT_EQ(terminal.RowText(1), std::string(80, ' '));
    EXPECT_FALSE(terminal.EverAltScreen());
  }
}

}  // namespace

namespace {

TEST(DirviewBinaryTest, OnATerminalEscLeavesWithZeroAndTheTerminalAsItWas) {
  const TempDir directory;
  {
    Terminal terminal({.working_directory = directory.path().string()});
    ASSERT_TRUE(terminal.Start({DIRVIEW_BINARY}));
    terminal.WaitForQuiet(300);
    terminal.Press("Esc");
    const auto status = terminal.WaitForExit(5000);
    ASSERT_TRUE(status.has_value()) << terminal.Dump();
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 0);
    EXPECT_FALSE(terminal.AltScreen());
    EXPECT_TRUE(terminal.CursorVisible());
    EXPECT_EQ(terminal.KeyBytes("Up"), "\x1b[A");
    EXPECT_NE(terminal.Modes().c_lflag & ECHO, 0U);
  }
}

}  // namespace
