/*
 * Checks the way from the host's command line to the bytes the program starts with.
 * ReadStartRequest sorts the arguments into help, version, refusal, view or list, and rewrites a
 * host path into the program's form. BuildCommandLineBlock then stores name and argument as two
 * zero-ended strings in a segment. Outcome chains both steps and flattens the result to one line
 * of text, which the tables compare. The block tests install their own Platform first, because the
 * block is read back through MAKEP.
 */
#include "platform/process_start.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/doscalls.h"
#include "platform/platform.h"
#include "support/fixtures.h"
#include "support/test_host.h"

namespace {

using namespace std::string_literals;

// The block's bytes up to and with its second zero byte.
std::string Block(const std::string& name, const std::string& argument) {
  CommandLineBlock block;
  // ASSERT_EQ can't be used in a function that returns a value, so a failure here goes on to the
  // null check below.
  EXPECT_EQ(BuildCommandLineBlock(name, argument, block), NO_ERROR);
  const auto* text = static_cast<const char*>(MAKEP(block.environment, block.offset));
  if (text == nullptr) {
    return "no segment";
  }
  // The argument starts just after the name's zero. For "dirview" and "*.TXT" the length is 7 + 1
  // + 5 + 1 = 14 bytes, both zeros included.
  const std::size_t name_end = std::string_view(text).size();
  return std::string(text, name_end + 1 + std::string_view(text + name_end + 1).size() + 1);
}

class CommandLineBlockTest : public ::testing::Test {
 protected:
  // The constructor body runs once both members exist, and the destructor body runs before they
  // go, so the installed pointer doesn't outlive the platform.
  CommandLineBlockTest() { InstallPlatform(&platform); }
  ~CommandLineBlockTest() override { InstallPlatform(nullptr); }

  // Must stay declared before platform, which is built from it.
  TestHost host;
  Platform platform{host};
};

// An empty argument still has its own zero. In the last case the accented letter becomes the
// single byte 0x82, and the euro sign, which the code page lacks, becomes '_'.
TEST_F(CommandLineBlockTest, NameZeroArgumentZero) {
  // The s suffix keeps the literal's full length; as a plain C string it would end at the first
  // zero.
  EXPECT_EQ(Block("dirview", ""), "dirview\0\0"s);
  EXPECT_EQ(Block("dirview", "*.TXT"), "dirview\0*.TXT\0"s);
  // One argument, spaces and all: the program's scanner cuts it, not the host.
  EXPECT_EQ(Block("dirview", "C:\\SUB\\ /X more"), "dirview\0C:\\SUB\\ /X more\0"s);
  // Host text is UTF-8; the program's is the code page.
  EXPECT_EQ(Block("dirview", "caf\xC3\xA9 \xE2\x82\xAC"), "dirview\0caf\x82 _\0"s);
}

TEST_F(CommandLineBlockTest, ABlockPastSixtyFourKilobytesIsCutAndStillEndsInZero) {
  CommandLineBlock block;
  // Longer than a segment by itself, so the cut has to fall inside the argument.
  const std::string huge(70000, 'A');
  ASSERT_EQ(BuildCommandLineBlock("dirview", huge, block), NO_ERROR);
  // Offset 0 reaches the whole segment. The name and its zero take bytes 0 to 7, the argument
  // starts at 8, and the last byte, 65535, must be zero, which leaves 65527 characters.
  const auto* text = static_cast<const char*>(MAKEP(block.environment, 0));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), "dirview");
  EXPECT_EQ(text[65535], '\0');
  EXPECT_EQ(std::string(text + 8).size(), 65535U - 8U);
}

// The command line as the host reads it, on a real tree mapped as drive C:
// with 'work' as the working directory:
//   usr/bin/run.sh  etc/passwd  lib/a.c  home/me/My Documents/
//   work/src/x.c  work/my file.txt  work/c++notes.txt  work/na\u00efve.txt
//   work/a b/x.c  work/Old Files/  work/<200 n>.txt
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
    // Five code page characters before the dot, so this is already a short name and needs no
    // alias.
    root.MakeFile("work/na\xC3\xAFve.txt");
    root.MakeFile("work/a b/x.c");
    root.MakeDir("work/Old Files");
    root.MakeFile("work/" + std::string(200, 'n') + ".txt");
  }

  // What the host makes of a command line: "view: " or "list <sort>: " and
  // the argument bytes of the command-line block, "help", "version", or
  // "refused: " and the line said.
  std::string Outcome(const std::vector<std::string>& arguments, bool output_is_terminal) {
    // The drive is the temporary tree's root, with the working directory given relative to it.
    const StartRequest request =
        ReadStartRequest(arguments, Drive{root.path().string(), "work"}, output_is_terminal);
    // Help, version and refusal return here without building a block; view and list go on to share
    // the code below.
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
    std::string outcome = "view: ";
    if (request.action == StartAction::kList) {
      // Indexed by the sort key's numeric value, so the order here must match the enumerators'.
      static const char* const kSortNames[] = {"name", "ext", "size", "date"};
      outcome = "list "s + kSortNames[static_cast<int>(request.sort)] + ": ";
    }
    const std::string block = Block("dirview", request.argument);
    // Drops the 8 bytes of "dirview" and its zero, and the closing zero. An argument of 4 bytes
    // makes a block of 13, and 13 - 9 = 4. Another program name would need other numbers.
    return outcome + block.substr(8, block.size() - 9);
  }
};

// A path that names an existing directory gains a final '\', so "/usr/bin" does and "/W", which
// doesn't exist, doesn't. A bare name gains none: "src" stays as typed and "Old Files" becomes
// just its alias. Parts that aren't short names are replaced one by one, as in "a b/x.c", where
// only the directory changes.
TEST_F(StartRequestTest, HostPathsBecomeTheProgramsFormAndItsOwnFormsGoAsTyped) {
  struct Case {
    std::string typed;
    std::string program_gets;
  };
  // The same name the fixture creates, so an alias can be found for it.
  const std::string long_name = std::string(200, 'n') + ".txt";
  const Case cases[] = {
      // Absolute host paths: C: before them, a '\' after a directory.
      {"/usr/bin", "C:\\usr\\bin\\"},
      {"/usr/bin/", "C:\\usr\\bin\\"},
      {"/usr//bin", "C:\\usr\\bin\\"},
      {"/usr/bin/*.sh", "C:\\usr\\bin\\*.sh"},
      {"/etc/passwd", "C:\\etc\\passwd"},
      {"/etc/passwd/", "C:\\etc\\passwd\\"},
      {"/", "C:\\"},
      {"/W", "C:\\W"},
      {"/nonexistent/x", "C:\\nonexistent\\x"},
      {"/home/me/My Documents/", "C:\\home\\me\\MYDOCU~1\\"},
      {"/home/me/My Documents", "C:\\home\\me\\MYDOCU~1\\"},
      {"/home/me/My Documents/*.txt", "C:\\home\\me\\MYDOCU~1\\*.txt"},
      {"c:/usr", "C:\\usr\\"},
      {"C:/etc/passwd", "C:\\etc\\passwd"},
      {"d:/x", "D:\\x"},
      // Relative host paths, from the working directory.
      {".", ".\\"},
      {"..", "..\\"},
      {"src/", "src\\"},
      {"./src", ".\\src\\"},
      {"../lib/*.c", "..\\lib\\*.c"},
      {"../lib/a.c", "..\\lib\\a.c"},
      {"a b/x.c", "AB~1\\x.c"},
      {"src/nothing", "src\\nothing"},
      // Existing entries whose names are not short names: their aliases, and
      // a bare directory name still names the entry itself.
      {"my file.txt", "MYFILE~1.TXT"},
      {"c++notes.txt", "C__NOT~1.TXT"},
      {long_name, "NNNNNN~1.TXT"},
      {"Old Files", "OLDFIL~1"},
      // The program's own forms, and anything else, as typed.
      {"src", "src"},
      {"na\xC3\xAFve.txt", "na\x8Bve.txt"},
      {"SUB\\*.C", "SUB\\*.C"},
      {"SUB\\", "SUB\\"},
      {"D:*.BAT", "D:*.BAT"},
      {"*.c/w", "*.c/w"},
      {"C:\\USR\\BIN\\", "C:\\USR\\BIN\\"},
      {"no such", "no such"},
      {"caf\xC3\xA9", "caf\x82"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Outcome({c.typed}, true), "view: " + c.program_gets) << c.typed;
  }
  EXPECT_EQ(Outcome({}, true), "view: ");
}

// Help wins over everything before "--", even a bad option, a bad sort key or too many arguments,
// and also over version. After "--" arguments are plain text, but they still count towards the
// limit of one. Output to a terminal means view; otherwise list, by name unless --sort says
// differently.
TEST_F(StartRequestTest, OptionsAndErrors) {
  struct Case {
    std::vector<std::string> arguments;
    bool output_is_terminal;
    std::string outcome;
  };
  const std::string unknown_x = "refused: dirview: unknown option '-x' (see dirview --help)";
  const std::string one_argument =
      "refused: dirview: one argument at most; quote a pattern: dirview '*.c'";
  // The refused paths have a part that isn't a short name and matches no entry, so there is no
  // alias to pass on. "/nonexistent/x" in the test above is accepted, since its parts are valid
  // short names. The message quotes the path as typed, in UTF-8.
  const Case cases[] = {
      {{"-h"}, true, "help"},
      {{"--help"}, false, "help"},
      {{"a", "b", "-x", "--sort=bad", "-h"}, true, "help"},
      {{"-V", "--help"}, true, "help"},
      {{"-V"}, true, "version"},
      {{"--version"}, false, "version"},
      {{"--", "--help"}, true, "view: --help"},
      {{"--", "-x"}, true, "view: -x"},
      {{"-x"}, true, unknown_x},
      {{"*.c", "-x"}, true, unknown_x},
      {{"-"}, true, "refused: dirview: unknown option '-' (see dirview --help)"},
      {{"--sort"}, false, "refused: dirview: unknown option '--sort' (see dirview --help)"},
      {{"a.c", "b.c"}, true, one_argument},
      {{"a.c", "--", "b.c"}, false, one_argument},
      {{"*.c"}, false, "list name: *.c"},
      {{"--sort=name", "/usr/bin"}, false, "list name: C:\\usr\\bin\\"},
      {{"--sort=ext"}, false, "list ext: "},
      {{"--sort=size", "src/"}, false, "list size: src\\"},
      {{"--sort=date"}, false, "list date: "},
      {{"--sort=size"},
       true,
       "refused: dirview: --sort is for the listing on standard output; on the terminal the "
       "keys F1 to F4 sort"},
      {{"--sort=Size"},
       false,
       "refused: dirview: unknown sort key 'Size' (name, ext, size or date)"},
      {{"/no such/x"}, true, "refused: dirview: no such file or directory: '/no such/x'"},
      {{"/usr/bin/no such"},
       false,
       "refused: dirview: no such file or directory: '/usr/bin/no such'"},
      {{"/usr/a+b/x"}, true, "refused: dirview: no such file or directory: '/usr/a+b/x'"},
      {{"/usr/\xE2\x82\xAC/x"},
       true,
       "refused: dirview: no such file or directory: '/usr/\xE2\x82\xAC/x'"},
      {{"/usr/bin/my *.sh"},
       true,
       "refused: dirview: no such file or directory: '/usr/bin/my *.sh'"},
      {{"src/no such"}, true, "refused: dirview: no such file or directory: 'src/no such'"},
  };
  for (const Case& c : cases) {
    // Brackets show where each argument begins and ends, since some contain spaces.
    std::string line;
    for (const std::string& argument : c.arguments) {
      line += " [" + argument + "]";
    }
    EXPECT_EQ(Outcome(c.arguments, c.output_is_terminal), c.outcome) << line;
  }
}

}  // namespace
