#include "control/search_spec.h"

#include <gtest/gtest.h>

#include <string>

#include "program_data.h"
#include "support/command_line.h"
#include "support/fixtures.h"

namespace {

// The search path built from one argument, as start-up builds it.
class SearchSpecTest : public PlatformTest {
 protected:
  SearchSpecTest() {
    root.MakeDir("c/WORK/SRC/SUB");
    root.MakeDir("d/TMP");
    MapDrive('C', root.path() / "c", "WORK/SRC");
    MapDrive('D', root.path() / "d", "TMP");
  }

  ProgramData Build(const std::string& argument) {
    ProgramData program;
    BuildSearchSpec(program, CommandLineFor(argument).c_str());
    return program;
  }

  static std::string SpecText(const ProgramData& program) {
    return std::string(program.control.SearchSpec.data());
  }
};

TEST_F(SearchSpecTest, ArgumentsGiveTheirSearchPaths) {
  const struct {
    const char* argument;
    const char* expected;
  } cases[] = {
      {"", "C:\\WORK\\SRC\\*.*"},
      {"d:", "D:\\TMP\\*.*"},
      {"D:*.BAT", "D:\\TMP\\*.BAT"},
      {"\\", "C:\\*.*"},
      {"\\*.C", "C:\\*.C"},
      {"\\DIR\\SUB\\*.C", "C:\\DIR\\SUB\\*.C"},
      {"D:\\DIR\\SUB\\*.C", "D:\\DIR\\SUB\\*.C"},
      {"D:\\*.C", "D:\\*.C"},
      {"\\DIR\\SUB\\", "C:\\DIR\\SUB\\*.*"},
      {"SUB\\*.C", "C:\\WORK\\SRC\\SUB\\*.C"},
      {"*.c/w", "C:\\WORK\\SRC\\*.C"},
      {"/W", "C:\\WORK\\SRC\\*.*"},
      {"+x", "C:\\WORK\\SRC\\*.*"},
      {"\\DIR", "C:\\DIR"},
      {"   *.txt more words", "C:\\WORK\\SRC\\*.TXT"},
      {"q:", "Q:\\*.*"},  // an unknown drive has no current directory: its root
      {"1:", "1:\\*.*"},
      {"\tx", "C:\\WORK\\SRC\\\tX"},  // a tab is an argument character
      // Only "a" to "z" are raised; the bytes around them and 0x82 stay.
      {"`az{\x82", "C:\\WORK\\SRC\\`AZ{\x82"},
  };
  for (const auto& c : cases) {
    const ProgramData program = Build(c.argument);
    EXPECT_EQ(SpecText(program), c.expected) << "argument '" << c.argument << "'";
    EXPECT_EQ(std::string(program.control.SearchBuffer.data()), c.expected);
    const std::string row(program.control.PathRow.begin(), program.control.PathRow.end());
    EXPECT_EQ(row, std::string(c.expected) + std::string(80 - std::string(c.expected).size(), ' '));
  }
}

TEST_F(SearchSpecTest, DriveNumberComesFromTheLetterUnchecked) {
  EXPECT_EQ(Build("a:").control.DriveNumber, 1);
  EXPECT_EQ(Build("1:").control.DriveNumber, 241);
  EXPECT_EQ(Build("").control.DriveNumber, 3);
}

TEST_F(SearchSpecTest, DriveAtItsRootGivesTheRoot) {
  MapDrive('D', root.path() / "d", "");
  EXPECT_EQ(SpecText(Build("d:")), "D:\\*.*");
}

TEST_F(SearchSpecTest, LongPathIsCutOnThePathRowWithTheMarker) {
  const std::string directory(90, 'X');
  const ProgramData program = Build("\\" + directory + "\\*.*");
  const std::string expected = "C:\\" + directory + "\\*.*";
  EXPECT_EQ(SpecText(program), expected);
  const std::string row(program.control.PathRow.begin(), program.control.PathRow.end());
  EXPECT_EQ(row, expected.substr(0, 79) + '\x10');
}

TEST_F(SearchSpecTest, EightyCharacterPathShowsWhole) {
  // 'C:\' + 73 characters + '\*.*' is exactly 80.
  const std::string directory(73, 'Y');
  const ProgramData program = Build("\\" + directory + "\\*.*");
  const std::string row(program.control.PathRow.begin(), program.control.PathRow.end());
  EXPECT_EQ(row, "C:\\" + directory + "\\*.*");
}

TEST_F(SearchSpecTest, ArgumentOf128CharactersIsBoundedAndFindsNothing) {
  // The argument fills its buffer with no terminator after it, and the path
  // would not fit 128 bytes: it is cut, and the search buffer stays empty.
  const std::string argument = "\\" + std::string(127, 'Z') + "EXTRA";
  const ProgramData program = Build(argument);
  EXPECT_EQ(program.control.ArgumentLength, 128);
  EXPECT_TRUE(program.control.SearchSpecCut);
  EXPECT_EQ(program.control.SearchSpec.back(), '\0');
  EXPECT_EQ(program.control.SearchBuffer[0], '\0');
  EXPECT_EQ(program.control.PathRow[79], '\x10');
}

TEST_F(SearchSpecTest, PatternOf128CharactersIsNoPattern) {
  // With its terminator it would take 129 bytes: every entry is searched for.
  const ProgramData program = Build(std::string(128, 'P'));
  EXPECT_EQ(program.control.ArgumentLength, 128);
  EXPECT_EQ(SpecText(program), "C:\\WORK\\SRC\\*.*");
  EXPECT_FALSE(program.control.SearchSpecCut);
  EXPECT_EQ(std::string(program.control.SearchBuffer.data()), "C:\\WORK\\SRC\\*.*");
}

TEST_F(SearchSpecTest, DeepCurrentDirectoryPlusPatternNeverOverruns) {
  // A current directory near the buffer's size, then a pattern: the path is cut.
  std::string current;
  while (current.size() < 110) {
    current += (current.empty() ? "" : "/") + std::string("ABCDEFGH");
  }
  root.MakeDir("c/" + current);
  MapDrive('C', root.path() / "c", current);
  const ProgramData program = Build("LONGPATTERN.TXT");
  EXPECT_TRUE(program.control.SearchSpecCut);
  EXPECT_EQ(program.control.SearchBuffer[0], '\0');
  EXPECT_LT(SpecText(program).size(), 128u);
}

TEST_F(SearchSpecTest, OverlongProgramNameLeavesNoArgument) {
  ProgramData program;
  std::string command_line(200, 'P');
  command_line += '\0';
  command_line += "*.C";
  command_line += '\0';
  EXPECT_EQ(CaptureArgument(program, command_line.c_str()), 0);
}

}  // namespace
