#include "platform/process_start.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/doscalls.h"
#include "platform/platform.h"
#include "support/test_host.h"

namespace {

class CommandLineBlockTest : public ::testing::Test {
 protected:
  CommandLineBlockTest() { InstallPlatform(&platform); }
  ~CommandLineBlockTest() override { InstallPlatform(nullptr); }

  // The block's bytes up to and with its second zero byte.
  std::string Block(const std::string& name, const std::vector<std::string>& arguments) {
    CommandLineBlock block;
    EXPECT_EQ(BuildCommandLineBlock(name, arguments, block), NO_ERROR);
    const auto* text = static_cast<const char*>(MAKEP(block.environment, block.offset));
    if (text == nullptr) {
      return "no segment";
    }
    const std::size_t name_end = std::string_view(text).size();
    return std::string(text, name_end + 1 + std::string_view(text + name_end + 1).size() + 1);
  }

  TestHost host;
  Platform platform{host};
};

TEST_F(CommandLineBlockTest, NameZeroArgumentsJoinedBySpacesZero) {
  using namespace std::string_literals;
  EXPECT_EQ(Block("dirview", {}), "dirview\0\0"s);
  EXPECT_EQ(Block("dirview", {"*.TXT"}), "dirview\0*.TXT\0"s);
  EXPECT_EQ(Block("dirview", {"C:\\SUB\\", "/X", "more words"}),
            "dirview\0C:\\SUB\\ /X more words\0"s);
  // Host text is UTF-8; the program's is the code page.
  EXPECT_EQ(Block("dirview", {"caf\xC3\xA9", "\xE2\x82\xAC"}), "dirview\0caf\x82 _\0"s);
}

TEST_F(CommandLineBlockTest, ABlockPastSixtyFourKilobytesIsCutAndStillEndsInZero) {
  CommandLineBlock block;
  const std::string huge(70000, 'A');
  ASSERT_EQ(BuildCommandLineBlock("dirview", {huge, "B"}, block), NO_ERROR);
  const auto* text = static_cast<const char*>(MAKEP(block.environment, 0));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), "dirview");
  EXPECT_EQ(text[65535], '\0');
  EXPECT_EQ(std::string(text + 8).size(), 65535U - 8U);
}

}  // namespace
