#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/doscalls.h"
#include "platform/platform.h"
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
  EXPECT_EQ(CommandLineBlockText("dirview", ""), "dirview\0\0"s);
  EXPECT_EQ(CommandLineBlockText("dirview", "*.TXT"), "dirview\0*.TXT\0"s);
  // One argument, spaces and all: the program's scanner cuts it, not the host.
  EXPECT_EQ(CommandLineBlockText("dirview", "C:\\SUB\\ /X more"), "dirview\0C:\\SUB\\ /X more\0"s);
  // Host text is UTF-8; the program's is the code page.
  EXPECT_EQ(CommandLineBlockText("dirview", "caf\xC3\xA9 \xE2\x82\xAC"), "dirview\0caf\x82 _\0"s);
}

TEST_F(CommandLineBlockTest, ABlockPastSixtyFourKilobytesIsCutAndStillEndsInZero) {
  CommandLineBlock block;
  const std::string huge(70000, 'A');
  ASSERT_EQ(BuildCommandLineBlock("dirview", huge, block), NO_ERROR);
  const auto* text = static_cast<const char*>(MAKEP(block.environment, 0));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), "dirview");
  EXPECT_EQ(text[65535], '\0');
  EXPECT_EQ(std::string(text + 8).size(), 65535U - 8U);
}

}  // namespace
