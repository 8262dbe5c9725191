#include "platform/terminal/cell_style.h"

#include <gtest/gtest.h>

namespace {

struct StyleCase {
  BYTE attribute;
  int colour_count;
  CellStyle style;
};

TEST(CellStyleTest, AttributesMapOntoTerminalColours) {
  // ANSI numbers: 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white.
  const StyleCase cases[] = {
      {0x47, 256, {7, 1, false, false}},  // white on red
      {0x17, 256, {7, 4, false, false}},  // white on blue
      {0x9C, 256, {9, 4, false, true}},   // blinking light red on blue
      {0x9C, 16, {9, 4, false, true}},
      {0x9C, 8, {1, 4, true, true}},      // bright is bold with eight colours
      {0x06, 256, {3, 0, false, false}},  // brown on black
      {0x07, 8, {7, 0, false, false}},
      {0x30, 8, {0, 6, false, false}},     // black on cyan
      {0x25, 8, {5, 2, false, false}},     // magenta on green
      {0x0F, 256, {15, 0, false, false}},  // bright white
      {0x08, 256, {8, 0, false, false}},   // dark grey
      {0xFF, 8, {7, 7, true, true}},
  };
  for (const StyleCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "attribute 0x" << std::hex << int{c.attribute} << " with "
                                    << std::dec << c.colour_count << " colours");
    const CellStyle style = StyleOfAttribute(c.attribute, c.colour_count);
    EXPECT_EQ(style.foreground, c.style.foreground);
    EXPECT_EQ(style.background, c.style.background);
    EXPECT_EQ(style.bold, c.style.bold);
    EXPECT_EQ(style.blink, c.style.blink);
  }
}

TEST(CellStyleTest, StandInsAreAsciiForEveryByte) {
  const std::pair<BYTE, char> cases[] = {
      {'A', 'A'},  {' ', ' '},  {'~', '~'},  {0x00, ' '}, {0x10, '>'}, {0x11, '<'}, {0x1E, '^'},
      {0x1F, 'v'}, {0x82, 'e'}, {0x80, 'C'}, {0x9A, 'U'}, {0xC4, '-'}, {0xB3, '|'}, {0xC9, '+'},
      {0xCD, '='}, {0xCE, '+'}, {0xDB, '#'}, {0xE1, 's'}, {0xFF, ' '}, {0xA8, '?'},
  };
  for (const auto& [byte, stand_in] : cases) {
    EXPECT_EQ(AsciiStandIn(byte), stand_in) << "byte 0x" << std::hex << int{byte};
  }
  for (int byte = 0; byte < 256; ++byte) {
    const char c = AsciiStandIn(static_cast<BYTE>(byte));
    EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << "byte 0x" << std::hex << byte;
  }
}

}  // namespace
