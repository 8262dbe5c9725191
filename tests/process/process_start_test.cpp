#include "process/process_start.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "control/listing.h"
#include "platform/doscalls.h"
#include "platform/names/codepage.h"
#include "platform/platform.h"
#include "support/child_process.h"
#include "support/fixtures.h"
#include "support/test_host.h"

namespace {

using namespace std::string_literals;

// The command line as the host reads it, on a real tree mapped as drive C:
// with 'work' as the working directory:
//   usr/bin/run.sh  etc/passwd  lib/a.c  home/me/My Documents/
//   work/src/x.c  work/my file.txt  work/c++notes.txt  work/na\u00efve.txt
//   work/a b/x.c  work/Old Files/  work/<200 n>.txt
//   work/gone -> nowhere (a dangling link)  work/secret/x.c (secret without
//   any rights)  work/-v  work/_X  work/\u20acY  work/src/\u20acZ  work/\xffW
//   work/INC/x.h
class StartRequestTest : public PlatformTest {
 protected:
  StartRequestTest() {
    root.MakeFile("usr/bin/run.sh");
    root.MakeFile("etc/passwd");
    root.MakeFile("lib/a.c");
    root.MakeDir("home/me/My Documents");
    root.MakeFile("work/src/x.c");
    root.MakeFile("work/my file.txt");
    root.MakeFile("work/c++notes.txt");
    root.MakeFile("work/na\xC3\xAFve.txt");
    root.MakeFile("work/a b/x.c");
    root.MakeDir("work/Old Files");
    root.MakeFile("work/" + std::string(200, 'n') + ".txt");
    std::filesystem::create_symlink("nowhere", root.path() / "work/gone");
    root.MakeFile("work/secret/x.c");
    root.MakeFile("work/-v");
    root.MakeFile("work/_X");
    root.MakeFile("work/\xE2\x82\xACY");
    root.MakeFile("work/src/\xE2\x82\xACZ");
    root.MakeFile("work/\xFFW");
    root.MakeFile("work/INC/x.h");
    MapDrive('C', root.path(), "work");
    // The unprivileged user reaches the tree but may not search 'secret'.
    ::chmod(root.path().c_str(), 0755);
    ::chmod((root.path() / "work/secret").c_str(), 0);
  }

  // What the host makes of a command line: "view <sort>: " or "list <sort>: "
  // and the argument bytes of the command-line block, "help", "version", or
  // "refused: " and the line said.
  std::string Outcome(const std::vector<std::string>& arguments, bool output_is_terminal) {
    const StartRequest request = ReadStartRequest(arguments, Drive{root.path().string(), "work"},
                                                  output_is_terminal, kSortOptionKeys);
    switch (request.action) {
      case StartAction::kShowHelp:
        return "help";
      case StartAction::kShowVersion:
        return "version";
      case StartAction::kRefuse:
        return "refused: " + request.error;
      case StartAction::kView:
      case StartAction::kList:
        break;
    }
    const std::string outcome =
        (request.action == StartAction::kList ? "list "s : "view "s) + request.sort_key + ": ";
    const std::string block = CommandLineBlockText(request.argument);
    return outcome + block.substr(8, block.size() - 9);
  }

  // As Outcome, as the unprivileged user nobody when the tests run as root;
  // "no user" when that user could not be taken on.
  std::string OutcomeWithoutRights(const std::vector<std::string>& arguments) {
    if (::geteuid() != 0) {
      return Outcome(arguments, true);
    }
    return RunInChildWithoutRights([&] { return Outcome(arguments, true); }).value_or("no user");
  }
};

TEST_F(StartRequestTest, HostPathsBecomeTheProgramsFormAndItsOwnFormsGoAsTyped) {
  struct Case {
    std::string typed;
    std::string program_gets;
  };
  const std::string long_name = std::string(200, 'n') + ".txt";
  const Case cases[] = {
      // Absolute host paths: C: before them, a '\' after a directory.
      {"/usr/bin", "C:\\usr\\bin\\"},
      {"/usr/bin/", "C:\\usr\\bin\\"},
      {"/usr//bin", "C:\\usr\\bin\\"},
      {"/usr\\bin/", "C:\\usr\\bin\\"},
      {"/usr/bin/*.sh", "C:\\usr\\bin\\*.sh"},
      {"/usr/bin/*.none", "C:\\usr\\bin\\*.none"},
      {"/usr/bin/run.sh", "C:\\usr\\bin\\run.sh"},
      {"/etc/passwd", "C:\\etc\\passwd"},
      {"/", "C:\\"},
      {"/home/me/My Documents/", "C:\\home\\me\\MYDOCU~1\\"},
      {"/home/me/My Documents", "C:\\home\\me\\MYDOCU~1\\"},
      {"/home/me/My Documents/*.txt", "C:\\home\\me\\MYDOCU~1\\*.txt"},
      {"c:/usr", "C:\\usr\\"},
      {"C:/etc/passwd", "C:\\etc\\passwd"},
      // Another drive: the program says what it makes of it.
      {"d:/x", "D:\\x"},
      // Relative host paths, from the working directory.
      {".", ".\\"},
      {"..", "..\\"},
      {"src/", "src\\"},
      {"./src", ".\\src\\"},
      {"./src\\x.c", ".\\src\\x.c"},
      {"../lib/*.c", "..\\lib\\*.c"},
      {"../lib/a.c", "..\\lib\\a.c"},
      {"../work/src\\x.c", "..\\work\\src\\x.c"},
      {"a b/x.c", "AB~1\\x.c"},
      // A dangling link exists: it is the entry, never a directory.
      {"./gone", ".\\gone"},
      {"src/../gone", "src\\..\\gone"},
      // Existing entries whose names are not short names: their aliases, and
      // a bare directory name still names the entry itself.
      {"my file.txt", "MYFILE~1.TXT"},
      {"c++notes.txt", "C__NOT~1.TXT"},
      {long_name, "NNNNNN~1.TXT"},
      {"Old Files", "OLDFIL~1"},
      // The program's own forms, and anything else, as typed.
      {"src", "src"},
      {"gone", "gone"},
      {"na\xC3\xAFve.txt", "na\x8Bve.txt"},
      {"SUB\\*.C", "SUB\\*.C"},
      {"SUB\\", "SUB\\"},
      {"NOSUCH\\*.*", "NOSUCH\\*.*"},
      {"D:*.BAT", "D:*.BAT"},
      {"*.c/w", "*.c/w"},
      {"SUB\\*.C/W", "SUB\\*.C/W"},
      {"*.c/w/s2", "*.c/w/s2"},
      {"C:\\USR\\BIN\\", "C:\\USR\\BIN\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Outcome({c.typed}, true), "view name: " + c.program_gets) << c.typed;
  }
  EXPECT_EQ(Outcome({}, true), "view name: ");
}

TEST_F(StartRequestTest, HostPathsThatNameNothingAreRefusedInOneLine) {
  const auto missing = [](const std::string& typed) {
    return "refused: dirview: no such file or directory: '" + typed + "'";
  };
  const auto not_directory = [](const std::string& typed) {
    return "refused: dirview: not a directory: '" + typed + "'";
  };
  struct Case {
    std::string typed;
    std::string outcome;
  };
  const Case cases[] = {
      // A missing component, before the last or as the last.
      {"/W", missing("/W")},
      {"/nonexistent", missing("/nonexistent")},
      {"/nonexistent/x", missing("/nonexistent/x")},
      {"srcc/", missing("srcc/")},
      {"src/nosuch/", missing("src/nosuch/")},
      {"src/nothing", missing("src/nothing")},
      {"nosuch/README", missing("nosuch/README")},
      {"./nothing", missing("./nothing")},
      {"c:/nothing/", missing("c:/nothing/")},
      {"src\\nothing/", missing("src\\nothing/")},
      {"/usr/*/run.sh", missing("/usr/*/run.sh")},
      // A dangling link used as a directory.
      {"gone/", missing("gone/")},
      {"gone/x", missing("gone/x")},
      // A file used as a directory.
      {"/etc/passwd/", not_directory("/etc/passwd/")},
      {"/etc/passwd/x", not_directory("/etc/passwd/x")},
      {"src/x.c/", not_directory("src/x.c/")},
      {"src\\x.c/", not_directory("src\\x.c/")},
      // What the program's scanner could not read, and that has no alias
      // because it does not exist, wildcard or not.
      {"/no such/x", missing("/no such/x")},
      {"no such dir/x", missing("no such dir/x")},
      {"a+b/x", missing("a+b/x")},
      {"/usr/bin/no such", missing("/usr/bin/no such")},
      {"/usr/a+b/x", missing("/usr/a+b/x")},
      {"/usr/\xE2\x82\xAC/x", missing("/usr/\xE2\x82\xAC/x")},
      {"/usr/bin/my *.sh", missing("/usr/bin/my *.sh")},
      {"src/a *.c", missing("src/a *.c")},
      {"src/no such", missing("src/no such")},
      {"d:/a b/x", missing("d:/a b/x")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Outcome({c.typed}, true), c.outcome) << c.typed;
    EXPECT_EQ(Outcome({c.typed}, false), c.outcome) << c.typed << " for the listing";
  }
  // After '--' an argument that starts with '-' is a host path like another.
  EXPECT_EQ(Outcome({"--", "-x/"}, true), missing("-x/"));
}

TEST_F(StartRequestTest, WhereTheHostCannotTellTheProgramJudges) {
  // Without search right on 'secret' nothing in it can be examined: what the
  // program can read goes on to it, and it says "ACCESS DENIED !".
  struct Case {
    std::string typed;
    std::string outcome;
  };
  const Case cases[] = {
      {"secret/x.c", "view name: secret\\x.c"},
      {"secret/nothing", "view name: secret\\nothing"},
      {"/work/secret/nothing/", "view name: C:\\work\\secret\\nothing\\"},
      {"secret/a b", "refused: dirview: no such file or directory: 'secret/a b'"},
      {"nosuch/x", "refused: dirview: no such file or directory: 'nosuch/x'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OutcomeWithoutRights({c.typed}), c.outcome) << c.typed;
  }
}

TEST_F(StartRequestTest, TheProgramsFormNamingNothingIsRefusedAndItsOtherAnswersStay) {
  const auto missing = [](const std::string& typed) {
    return "refused: dirview: no such file or directory: " + QuotedForMessage(typed);
  };
  struct Case {
    std::string typed;
    // The argument the program gets, or empty for a refusal.
    std::string program_gets;
  };
  const Case cases[] = {
      // An exact last part that names nothing, as the program's search finds
      // it, switches and leading spaces left out.
      {"READMEE", ""},
      {"srcc", ""},
      {"  READMEE", ""},
      {"SRC\\NOSUCH.C", ""},
      {"inc\\NOSUCH.C", ""},
      {"src\\NOSUCH.C/W", ""},
      {"\\work\\READMEE", ""},
      {"C:READMEE", ""},
      {"..\\work\\srcc", ""},
      {"srcc+w", ""},
      {"a+b", ""},
      // A part the scanner could not read whole, naming no entry.
      {"nosuch file.txt", ""},
      {"my *.txt", ""},
      {"nosuch dir\\*.txt", ""},
      {"src\\a b", ""},
      {"README ", ""},
      {"c+*.txt", ""},
      // A character the code page lacks or bytes that are not UTF-8: never
      // another name ('_X' is there), only the entry whose host name it is.
      {"\xE2\x82\xACX", ""},
      {"\xCE\xA9*", ""},
      {"\xFFX", ""},
      {"src\\\xE2\x82\xACX", ""},
      {"\xE2\x82\xAC\\*.*", ""},
      {"\xFF:X", ""},
      {"\xC3\xA9:*.*", "\x82:*.*"},
      // The entries they name, and the program's other answers, stay.
      {"\xE2\x82\xACY", "_Y~1"},
      {"\xFFW", "_W~1"},
      {"src\\\xE2\x82\xACZ", "src\\_Z~1"},
      {"a b\\*.c", "AB~1\\*.c"},
      {"Old Files\\", "OLDFIL~1\\"},
      {"\\work\\a b\\x.c", "\\work\\AB~1\\x.c"},
      {"C:a b\\", "C:AB~1\\"},
      {"SRC", "SRC"},
      {"  src", "src"},
      {"src+w", "src+w"},
      {"SRC\\X.C", "SRC\\X.C"},
      {"C:SRC", "C:SRC"},
      {"..\\work\\src", "..\\work\\src"},
      {"GONE", "GONE"},
      {"src\\", "src\\"},
      {"d:", "d:"},
      {"\\", "\\"},
      {"*.c/w", "*.c/w"},
      {"*.BAK", "*.BAK"},
      {"SUB\\*.NONE", "SUB\\*.NONE"},
      {"NOSUCH\\X.C", "NOSUCH\\X.C"},
      {"\\NOSUCH\\X.C", "\\NOSUCH\\X.C"},
      {"D:README", "D:README"},
      {"1:README", "1:README"},
      {"\\" + std::string(125, 'P'), "\\" + std::string(125, 'P')},
      {std::string(120, 'Q'), std::string(120, 'Q')},
  };
  for (const Case& c : cases) {
    const std::string expected =
        c.program_gets.empty() ? missing(c.typed) : "view name: " + c.program_gets;
    EXPECT_EQ(Outcome({c.typed}, true), expected) << c.typed;
    const std::string listed =
        c.program_gets.empty() ? missing(c.typed) : "list name: " + c.program_gets;
    EXPECT_EQ(Outcome({c.typed}, false), listed) << c.typed << " for the listing";
  }
  // Where the program cannot search it says so itself: "ACCESS DENIED !".
  EXPECT_EQ(OutcomeWithoutRights({"secret\\nothing"}), "view name: secret\\nothing");
  EXPECT_EQ(OutcomeWithoutRights({"secret\\a b"}), missing("secret\\a b"));
}

TEST_F(StartRequestTest, ABareArgumentWithABackslashIsTheProgramsFormNeverAHostName) {
  root.MakeFile("work/\\");
  root.MakeFile("work/a\\b");
  EXPECT_EQ(Outcome({"\\"}, true), "view name: \\");
  // A host name holding a '\' is reached by its alias or by a pattern.
  EXPECT_EQ(Outcome({"a\\b"}, true), "view name: a\\b") << "the program's PATH NOT FOUND";
  EXPECT_EQ(Outcome({"A_B~1"}, true), "view name: A_B~1");
  EXPECT_EQ(Outcome({"a?b"}, true), "view name: a?b");
}

TEST_F(StartRequestTest, OptionsAndErrors) {
  struct Case {
    std::vector<std::string> arguments;
    bool output_is_terminal;
    std::string outcome;
  };
  const std::string unknown_x = "refused: dirview: unknown option '-x' (see dirview --help)";
  const std::string one_argument =
      "refused: dirview: one argument at most; quote a pattern: dirview '*.c'";
  const std::string too_long =
      "refused: dirview: the argument is longer than the 127 bytes it "
      "may have: '";
  const Case cases[] = {
      {{"-h"}, true, "help"},
      {{"--help"}, false, "help"},
      {{"a", "b", "-x", "--sort=bad", "-h"}, true, "help"},
      {{"-V", "--help"}, true, "help"},
      {{"-V"}, true, "version"},
      {{"--version"}, false, "version"},
      {{"--", "--help"}, true, "refused: dirview: no such file or directory: '--help'"},
      {{"--", "-x"}, true, "refused: dirview: no such file or directory: '-x'"},
      {{"--", "-v"}, true, "view name: -v"},
      {{"-x"}, true, unknown_x},
      {{"*.c", "-x"}, true, unknown_x},
      {{"-"}, true, "refused: dirview: unknown option '-' (see dirview --help)"},
      {{"--sorted"}, true, "refused: dirview: unknown option '--sorted' (see dirview --help)"},
      {{"--sort"}, false, "refused: dirview: --sort needs a key: name, ext, size or date"},
      {{"a.c", "b.c"}, true, one_argument},
      {{"a.c", "--", "b.c"}, false, one_argument},
      {{"*.c"}, false, "list name: *.c"},
      {{"--sort=name", "/usr/bin"}, false, "list name: C:\\usr\\bin\\"},
      {{"--sort=ext"}, false, "list ext: "},
      {{"--sort=size", "src/"}, false, "list size: src\\"},
      {{"--sort=date"}, false, "list date: "},
      // The key as the next word, as most programs take it.
      {{"--sort", "size"}, false, "list size: "},
      {{"--sort", "date", "src/"}, false, "list date: src\\"},
      {{"src/", "--sort", "ext"}, false, "list ext: src\\"},
      {{"--sort", "Size"},
       false,
       "refused: dirview: unknown sort key 'Size' (name, ext, size or date)"},
      {{"--sort", "--", "x"},
       false,
       "refused: dirview: unknown sort key '--' (name, ext, size or date)"},
      // On the terminal the viewer opens in that order.
      {{"--sort=size"}, true, "view size: "},
      {{"--sort", "date", "*.c"}, true, "view date: *.c"},
      {{"--sort=name"}, true, "view name: "},
      {{"--sort=Size"},
       false,
       "refused: dirview: unknown sort key 'Size' (name, ext, size or date)"},
      // The program's argument buffer holds 127 bytes: more is refused, not cut.
      {{std::string(127, 'A')}, true, "view name: " + std::string(127, 'A')},
      {{std::string(128, 'A')}, true, too_long + std::string(128, 'A') + "'"},
      {{std::string(200, 'a')}, false, too_long + std::string(200, 'a') + "'"},
      {{"\\" + std::string(130, 'Z')}, true, too_long + "\\" + std::string(130, 'Z') + "'"},
      // A part the scanner would cut at its space names an entry or nothing.
      {{"*.c " + std::string(200, 'x')},
       true,
       "refused: dirview: no such file or directory: '*.c " + std::string(200, 'x') + "'"},
      // Characters the code page has are one byte each there.
      {{std::string(63, 'a') + "\xC3\xA9" + std::string(63, 'a')},
       true,
       "view name: " + std::string(63, 'a') + "\x82" + std::string(63, 'a')},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& argument : c.arguments) {
      line += " [" + argument + "]";
    }
    EXPECT_EQ(Outcome(c.arguments, c.output_is_terminal), c.outcome) << line;
  }
}

TEST_F(StartRequestTest, MessagesEscapeWhatWouldActOnTheTerminal) {
  struct Case {
    std::vector<std::string> arguments;
    std::string outcome;
  };
  const Case cases[] = {
      // An escape sequence that would set the terminal's title.
      {{"--sort=\x1b]0;TITLE\a"},
       "refused: dirview: unknown sort key '\\e]0;TITLE\\a' (name, ext, size or date)"},
      {{"--\x1b[2J"}, "refused: dirview: unknown option '--\\e[2J' (see dirview --help)"},
      // A C1 control and bytes that are not UTF-8, byte by byte.
      {{"-\xC2\x9B"
        "2J"},
       "refused: dirview: unknown option '-\\xc2\\x9b2J' (see dirview --help)"},
      {{"/nonexistent/\x1b[2J"},
       "refused: dirview: no such file or directory: '/nonexistent/\\e[2J'"},
      {{"/x\xFFy/"}, "refused: dirview: no such file or directory: '/x\\xffy/'"},
      {{"/\t\n\r/"}, "refused: dirview: no such file or directory: '/\\t\\n\\r/'"},
      // UTF-8 text stays as it is.
      {{"/caf\xC3\xA9/x"}, "refused: dirview: no such file or directory: '/caf\xC3\xA9/x'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Outcome(c.arguments, false), c.outcome) << c.arguments.front();
  }
}

}  // namespace
