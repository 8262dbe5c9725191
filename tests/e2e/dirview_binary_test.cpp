// The dirview binary's host options and its refusal to run without a terminal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/temp_dir.h"
#include "terminal_harness.h"
#include "version.h"

namespace {

using e2e::Terminal;

// Each option gets a pseudo-terminal of its own. The terminal's output processing turns the
// program's newline into "\r\n", so the expected first lines end that way, while the runs without
// a terminal below compare against a bare "\n".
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
    const auto status = terminal.WaitForExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 0);
    EXPECT_TRUE(terminal.Output().starts_with(c.first_line)) << terminal.Output();
    EXPECT_FALSE(terminal.EverAltScreen());
    // Not one ESC byte may be written: a colour, cursor or mode sequence would fail here even if
    // it left no trace on the screen.
    EXPECT_EQ(terminal.Output().find('\x1b'), std::string::npos) << terminal.Output();
  }
}

// The printer's library and what it brings are loaded by the first printout,
// never by the loader at start.
TEST(DirviewBinaryTest, LinksNoPrintingTlsKerberosOrServiceDiscoveryLibrary) {
  // The path goes through the environment, so that no character of the
  // checkout's path is read by the shell.
  ASSERT_EQ(::setenv("DIRVIEW_UNDER_TEST", DIRVIEW_BINARY, 1), 0);
  // popen hands the line to a shell; the double quotes keep a path with spaces one word. With 2>&1
  // the complaints of ldd land in the same text, so a failed run explains itself in the
  // assertion's message.
  FILE* listing = ::popen("ldd \"$DIRVIEW_UNDER_TEST\" 2>&1", "r");
  ASSERT_NE(listing, nullptr);
  std::string libraries;
  char line[512];
  // A line longer than 511 characters comes in several pieces. They are appended with nothing
  // between them, so a library name cut by the buffer is whole again before the search.
  while (std::fgets(line, sizeof line, listing) != nullptr) {
    libraries += line;
  }
  // pclose returns the shell's wait status, which is not 0 when ldd fails. Without this check, an
  // error text naming none of the unwanted libraries could pass for a good listing.
  ASSERT_EQ(::pclose(listing), 0) << libraries;
  // libc is shared in every build (ncursesw may be linked in), so the
  // listing is the real one.
  ASSERT_NE(libraries.find("libc.so.6"), std::string::npos) << libraries;
  // ldd also lists what the libraries themselves need, so an indirect dependency is caught too.
  // The names are stems without ".so" and a number, so a match does not depend on the library's
  // version.
  for (const char* unwanted : {"libcups", "libgnutls", "libkrb5", "libgssapi", "libavahi",
                               "libdbus", "libsystemd", "libgcrypt"}) {
    EXPECT_EQ(libraries.find(unwanted), std::string::npos) << unwanted << " in\n" << libraries;
  }
}

TEST(DirviewBinaryTest, HelpIsOneScreenOfTheArgumentTheOptionsAndTheKeys) {
  const e2e::CapturedRun run = e2e::RunWithoutTerminal({DIRVIEW_BINARY, "--help"});
  ASSERT_TRUE(run.status.has_value());
  EXPECT_EQ(run.status->code, 0);
  // Each part may stand anywhere in the text; neither order nor layout is held here, only the line
  // count and width below.
  for (const char* part :
       {"PgUp", "PgDn", "Home", "End", "F1", "F5", "F9", "Esc", "dirview 'SUB\\*.C'",
        "the entry SUB itself, not its entries", "C:\\USR\\BIN\\*.*", "src/", "MYFILE~1.TXT",
        "Drive C: is the host's /", "--sort KEY, --sort=KEY", "--host-names", "Exit status",
        "man dirview"}) {
    EXPECT_NE(run.out.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(run.err, "");
  // One screen: at most 24 lines of at most 80 columns.
  EXPECT_LE(std::count(run.out.begin(), run.out.end(), '\n'), 24) << run.out;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 80u) << line;
  }
}

// The options a text names: words that start with '-' after a space, a comma
// or a line start ('--sort=KEY' names '--sort').
std::set<std::string> OptionsNamed(const std::string& text) {
  // The character before an option is consumed but not captured; the one after it is only looked
  // at, so it can still introduce the next option. In "[-h|--help]" the '|' ends "-h" and then
  // starts the match of "--help". The last alternative takes "--" standing alone, since the first
  // needs a letter after the dashes.
  static const std::regex kOption(R"((?:^|[ ,\[|])(--?[A-Za-z][A-Za-z-]*|--)(?=[ =,\]|]|$))");
  std::set<std::string> options;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    for (std::sregex_iterator it(line.begin(), line.end(), kOption), end; it != end; ++it) {
      // Group 1 is the option without the character before it. Repeats fall together in the set:
      // "--sort KEY, --sort=KEY" gives "--sort" once.
      options.insert((*it)[1]);
    }
  }
  return options;
}

TEST(DirviewBinaryTest, HelpNamesTheOptionsTheManualNames) {
  const e2e::CapturedRun run = e2e::RunWithoutTerminal({DIRVIEW_BINARY, "--help"});
  ASSERT_TRUE(run.status.has_value());
  std::ifstream page_file(DIRVIEW_SOURCE_DIR "/dirview.1");
  ASSERT_TRUE(page_file.is_open());
  const std::string page(std::istreambuf_iterator<char>(page_file), {});
  // The manual's OPTIONS section: the tags of its paragraphs, '\-' as '-'.
  const std::size_t start = page.find("\n.SH OPTIONS\n");
  ASSERT_NE(start, std::string::npos);
  // The search begins one past the newline of the OPTIONS heading, or it would find that heading
  // again. If no section follows, end is npos, and the count npos - start is still larger than the
  // text, so substr takes everything to the end.
  const std::size_t end = page.find("\n.SH ", start + 1);
  std::istringstream section(page.substr(start, end - start));
  std::string tags;
  // In a manual page the line after .TP is the paragraph's tag; this flag carries that from one
  // line to the next.
  bool tag_next = false;
  for (std::string line; std::getline(section, line);) {
    if (tag_next) {
      // First '\-' becomes '-', then a leading font macro and every double quote become a space.
      // So '.BR \-h ", " \-\-help' ends as ' -h  ,   --help', in which OptionsNamed finds both.
      // Replacing by a space rather than by nothing keeps the separators its pattern needs.
      tags += std::regex_replace(std::regex_replace(line, std::regex(R"(\\-)"), "-"),
                                 std::regex(R"(^\.[A-Z]+ |")"), " ") +
              "\n";
    }
    // Set only after the line has been handled, so a .TP line is not taken for its own tag, and
    // cleared by the tag line that follows. An indent after .TP does not matter, as only the start
    // is compared.
    tag_next = line.starts_with(".TP");
  }
  const std::set<std::string> manual = OptionsNamed(tags);
  // The manual is held to a written-out set first: two empty sets would otherwise agree in the
  // comparison with the help. A new option therefore has to go into the manual, the help and this
  // list together.
  EXPECT_EQ(manual, (std::set<std::string>{"-h", "--help", "-V", "--version", "--sort",
                                           "--host-names", "--"}))
      << tags;
  EXPECT_EQ(OptionsNamed(run.out), manual) << run.out;
}

TEST(DirviewBinaryTest, WithoutATerminalItListsOrSaysWhyInOneLine) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* out_start;
    const char* err_has;
  };
  // These runs use whatever working directory the test has, so only the start of the title row is
  // compared. "*.TXT" has to give status 0 whether or not a file matches, and "--help" wins over
  // the argument after it.
  const Case cases[] = {
      {{DIRVIEW_BINARY}, 0, " DIRVIEW ", nullptr},
      {{DIRVIEW_BINARY, "*.TXT"}, 0, " DIRVIEW ", nullptr},
      {{DIRVIEW_BINARY, "--sort", "size", "*.TXT"}, 0, " DIRVIEW ", nullptr},
      {{DIRVIEW_BINARY, "--help", "x"}, 0, "Usage: ", nullptr},
      // Every refusal's line is the start request's (its unit tests hold each
      // one); here that the binary reads both arguments and says so.
      {{DIRVIEW_BINARY, "a.c", "b.c"}, 2, "", "one argument at most"},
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
      // One newline in all, together with the newline at the end checked below, means exactly one
      // complete line.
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
    // Exactly one of the two streams is taken off the terminal in each round; standard error stays
    // on it, which is where the refusal is read.
    Terminal terminal({.stdin_from_null = stdin_off, .stdout_to_null = !stdin_off});
    ASSERT_TRUE(terminal.Start({DIRVIEW_BINARY}));
    const auto status = terminal.WaitForExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, stdin_off ? 2 : 0);
    if (stdin_off) {
      EXPECT_TRUE(terminal.WaitForText(0, "dirview: standard input must be a terminal"))
          << terminal.Dump();
    } else {
      // The listing went to /dev/null, so anything seen here would be an error message or a screen
      // sequence.
      EXPECT_EQ(terminal.Output(), "");
    }
    // The refusal takes row 0 only; with the listing on /dev/null both rows stay blank.
    EXPECT_EQ(terminal.RowText(1), std::string(80, ' '));
    EXPECT_FALSE(terminal.EverAltScreen());
  }
}

}  // namespace

namespace {

TEST(DirviewBinaryTest, ARefusedArgumentIsOneEscapedLineBeforeAnyScreen) {
  struct Case {
    std::string argument;
    std::string line;
  };
  // Control bytes are expected spelled out, ESC as \e and BEL as \a, with the printable characters
  // around them unchanged. Printed raw, the first argument would set the terminal's title and the
  // second would clear its screen.
  const Case cases[] = {
      {"--sort=\x1b]0;TITLE\a",
       "dirview: unknown sort key '\\e]0;TITLE\\a' (name, ext, size or date)"},
      {"/nonexistent/\x1b[2J", "dirview: no such file or directory: '/nonexistent/\\e[2J'"},
      {"/etc/passwd/", "dirview: not a directory: '/etc/passwd/'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Terminal terminal;
    ASSERT_TRUE(terminal.Start({DIRVIEW_BINARY, c.argument}));
    const auto status = terminal.WaitForExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 2);
    // The whole output is compared, not just its start, so a raw control byte or a second line
    // fails.
    EXPECT_EQ(terminal.Output(), c.line + "\r\n");
    EXPECT_FALSE(terminal.EverAltScreen());
  }
  // The listing's standard error says the same, its standard output nothing.
  const e2e::CapturedRun run = e2e::RunWithoutTerminal({DIRVIEW_BINARY, cases[0].argument});
  ASSERT_TRUE(run.status.has_value());
  EXPECT_EQ(run.status->code, 2);
  EXPECT_EQ(run.out, "");
  // The same line as on the terminal, but ending in a bare "\n", as no terminal processes it.
  EXPECT_EQ(run.err, cases[0].line + "\n");
}

TEST(DirviewBinaryTest, OnATerminalEscLeavesWithZeroAndTheTerminalAsItWas) {
  const TempDir directory;
  {
    Terminal terminal({.working_directory = directory.path().string()});
    ASSERT_TRUE(terminal.Start({DIRVIEW_BINARY}));
    // Esc is held back until the output has settled, so that it meets a running viewer and not a
    // program still starting.
    terminal.WaitForQuiet(300);
    terminal.Press("Esc");
    const auto status = terminal.WaitForExit();
    ASSERT_TRUE(status.has_value()) << terminal.Dump();
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 0);
    EXPECT_FALSE(terminal.AltScreen());
    EXPECT_TRUE(terminal.CursorVisible());
    // ESC [ A is what Up sends in the normal cursor-key mode; in application mode it would be ESC
    // O A. The check shows that mode is off again after the exit.
    EXPECT_EQ(terminal.KeyBytes("Up"), "\x1b[A");
    EXPECT_NE(terminal.Modes().c_lflag & ECHO, 0U);
  }
}

}  // namespace

namespace {

// A working directory with a few entries, a short name of its own.
class TypedArgumentTest : public ::testing::Test {
 protected:
  // The names serve the cases below: "my dir" needs a short name, "src" is lower case while SRC is
  // typed, and README has no extension. If the byte 0xFF were turned into '_', as the listing does
  // with characters it cannot show, the typed "\xFFX" would find _X and no refusal would come.
  TypedArgumentTest() {
    directory.MakeFile("README");
    directory.MakeFile("_X");
    directory.MakeFile("SUB/ONE.C");
    directory.MakeFile("my dir/A.TXT");
    std::filesystem::create_directory(directory.path() / "src");
  }

  // The tests build the expected path row from this directory's real path. A name too long for the
  // 8.3 form would be shown shortened, as "my dir" is shown as MYDIR~1, and the rows would not
  // match.
  TempDir directory{kShortTempPattern};
};

TEST_F(TypedArgumentTest, ANameThatNamesNothingIsOneLineAndStatusTwoBeforeAnyScreen) {
  // Each name the host refuses is in the start request's unit tests; here a
  // plain one, and one whose bytes are not UTF-8 and reach the terminal
  // escaped.
  for (const std::string typed : {"READMEE",
                                  "\xFF"
                                  "X"}) {
    const std::string line =
        "dirview: no such file or directory: " + std::string(typed == "\xFF"
                                                                      "X"
                                                                 ? "'\\xffX'"
                                                                 : "'" + typed + "'");
    SCOPED_TRACE(line);
    Terminal terminal({.working_directory = directory.path().string()});
    ASSERT_TRUE(terminal.Start({DIRVIEW_BINARY, typed}));
    const auto status = terminal.WaitForExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 2);
    EXPECT_EQ(terminal.Output(), line + "\r\n");
    EXPECT_FALSE(terminal.EverAltScreen());
    // The same name is refused again with the streams captured, which shows the message on
    // standard error alone. The wait limit has to be written out here because the options come
    // after it.
    const e2e::CapturedRun run =
        e2e::RunWithoutTerminal({DIRVIEW_BINARY, typed}, e2e::kWaitLimit_ms,
                                {.working_directory = directory.path().string()});
    ASSERT_TRUE(run.status.has_value());
    EXPECT_EQ(run.status->code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, line + "\n");
  }
}

TEST_F(TypedArgumentTest, WhatNamesAnEntryOrIsAPatternIsListedAsBefore) {
  // The working directory's short name is shown as it is, the argument raised.
  std::string path_row = "C:\\" + directory.path().relative_path().string() + "\\";
  std::replace(path_row.begin(), path_row.end(), '/', '\\');
  struct Case {
    std::string typed;
    std::string path_row;
    // An entry line that must be there, or empty for a list without entries.
    std::string entry;
  };
  // "SRC" lists the directory's own entry, not what is in it, and the entry keeps the host's lower
  // case while the path row is raised. In the last case the argument ends at the '/', so "/W" is
  // not part of the pattern.
  const Case cases[] = {
      {"SRC", "SRC", "src"},
      {"readme", "README", "README  ."},
      {"*.BAK", "*.BAK", ""},
      {"my dir\\*.txt", "MYDIR~1\\*.TXT", "A       .TXT"},
      {"SUB\\*.C/W", "SUB\\*.C", "ONE     .C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const e2e::CapturedRun run =
        e2e::RunWithoutTerminal({DIRVIEW_BINARY, c.typed}, e2e::kWaitLimit_ms,
                                {.working_directory = directory.path().string()});
    ASSERT_TRUE(run.status.has_value());
    EXPECT_EQ(run.status->code, 0);
    EXPECT_EQ(run.err, "");
    // The newlines on both sides make this the whole row: a longer path, or blanks left at its
    // end, would not match.
    EXPECT_NE(run.out.find("\n" + path_row + c.path_row + "\n"), std::string::npos) << run.out;
    // The first empty line separates the heading rows from the entries, which start two characters
    // on. The listing closes with another empty row, so a list without entries leaves just "\n".
    const std::size_t entries = run.out.find("\n\n");
    ASSERT_NE(entries, std::string::npos) << run.out;
    const std::string rows = run.out.substr(entries + 2);
    if (c.entry.empty()) {
      EXPECT_EQ(rows, "\n") << run.out;
    } else {
      EXPECT_TRUE(rows.starts_with(c.entry)) << run.out;
    }
  }
}

TEST_F(TypedArgumentTest, AProgramNameOfManyBytesLeavesTheArgumentWhole) {
  directory.MakeFile("OTHER.TXT");
  // Started by a link whose name alone would fill the program's 128 bytes.
  const std::filesystem::path link = directory.path() / std::string(200, 'd');
  std::filesystem::create_symlink(DIRVIEW_BINARY, link);
  const e2e::CapturedRun run =
      e2e::RunWithoutTerminal({link.string(), "README"}, e2e::kWaitLimit_ms,
                              {.working_directory = directory.path().string()});
  ASSERT_TRUE(run.status.has_value());
  EXPECT_EQ(run.status->code, 0);
  // The argument must arrive whole although the program's name is 200 characters long. Were it
  // lost, the search would be for *.* and OTHER.TXT would be listed as well, which the last check
  // rules out.
  EXPECT_NE(run.out.find("\\README\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nREADME"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("OTHER"), std::string::npos) << run.out;
}

}  // namespace
