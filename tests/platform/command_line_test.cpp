#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "control/search_spec.h"
#include "platform/doscalls.h"
#include "platform/platform.h"
#include "program_data.h"
#include "support/fixtures.h"
#include "support/test_host.h"

namespace {

using namespace std::string_literals;

class CommandLineBlockTest : public ::testing::Test {
 protected:
  CommandLineBlockTest() { InstallPlatform(&platform); }
  ~CommandLineBlockTest() override { InstallPlatform(nullptr); }

  TestHost host;
  Platform platform{host};
};

TEST_F(CommandLineBlockTest, NameZeroArgumentZero) {
  EXPECT_EQ(CommandLineBlockText(""), "DIRVIEW\0\0"s);
  EXPECT_EQ(CommandLineBlockText("*.TXT"), "DIRVIEW\0*.TXT\0"s);
  // One argument, spaces and all: the program's scanner cuts it, not the host.
  EXPECT_EQ(CommandLineBlockText("C:\\SUB\\ /X more"), "DIRVIEW\0C:\\SUB\\ /X more\0"s);
  // Host text is UTF-8; the program's is the code page.
  EXPECT_EQ(CommandLineBlockText("caf\xC3\xA9 \xC3\xB1"), "DIRVIEW\0caf\x82 \xA4\0"s);
}

TEST_F(CommandLineBlockTest, AnArgumentTheCodePageCannotHoldGetsNoBlock) {
  // Any stand-in would name another entry.
  for (const std::string& argument :
       {"\xE2\x82\xACX"s, "\xCE\xA9*"s, "\xFFX"s, "caf\xC3"s, "SUB\\\xE2\x82\xAC"s}) {
    CommandLineBlock block;
    EXPECT_EQ(BuildCommandLineBlock(argument, block), ERROR_INVALID_PARAMETER) << argument;
    EXPECT_EQ(block.environment, 0) << argument;
    std::string text = "left";
    EXPECT_FALSE(CommandLineText(argument, text)) << argument;
    EXPECT_EQ(text, "") << argument;
  }
}

TEST_F(CommandLineBlockTest, TheProgramNameIsFixedSoTheArgumentHasItsWholeBuffer) {
  // The program skips its name and the spaces after it within 128 bytes: a
  // long name of the host's would leave no argument to find.
  for (const std::string& argument : {std::string(127, 'A'), std::string(119, ' ') + "*.C"}) {
    std::string text;
    ASSERT_TRUE(CommandLineText(argument, text));
    ProgramData program;
    EXPECT_EQ(CaptureArgument(program, text.data()), argument.find_first_not_of(' ') == 0 ? 127 : 3)
        << argument;
  }
}

TEST_F(CommandLineBlockTest, ABlockPastSixtyFourKilobytesIsCutAndStillEndsInZero) {
  CommandLineBlock block;
  const std::string huge(70000, 'A');
  ASSERT_EQ(BuildCommandLineBlock(huge, block), NO_ERROR);
  const auto* text = static_cast<const char*>(MAKEP(block.environment, 0));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), "DIRVIEW");
  EXPECT_EQ(text[65535], '\0');
  EXPECT_EQ(std::string(text + 8).size(), 65535U - 8U);
}

}  // namespace
