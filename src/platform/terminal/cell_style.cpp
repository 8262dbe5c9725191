/*
 * Turns a cell's attribute byte into terminal colours and its character byte into printable ASCII,
 * by stateless table lookups.
 */
#include "platform/terminal/cell_style.h"

#include <array>

namespace {

// The PC's colour order onto the ANSI order.
constexpr std::array<int, 8> kAnsiOfPcColour = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int kBrightColourCount = 16;

// Stand-ins for the pictures of 0x00-0x1F.
constexpr char kControlStandIns[] = " oo*****#o#mfdd*><|!PS_|^v><L-^v";

// Stand-ins for 0x80-0xFF, sixteen to a line.
constexpr char kUpperStandIns[] =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUoLOxf"
    "aiounNao?R-24!<>"
    "###|+AAAC+|++cY+"
    "++++-+aA+++++=+*"
    "dDEEEiIII++##|I#"
    "OsOOoOupPUUUyY-'"
    "-+_3PS/,o\".132# ";

static_assert(sizeof(kControlStandIns) == 33);
static_assert(sizeof(kUpperStandIns) == 129);

}  // namespace

CellStyle StyleOfAttribute(BYTE attribute, int colour_count) {
  CellStyle style;
  const bool bright = (attribute & 0x08) != 0;
  // Attribute 0x1E: foreground bits 6 give 3, background bits 1 give 4; brightness then makes the
  // foreground 11, or keeps 3 and sets bold.
  style.foreground = kAnsiOfPcColour[attribute & 0x07];
  style.background = kAnsiOfPcColour[(attribute >> 4) & 0x07];
  style.blink = (attribute & 0x80) != 0;
  if (bright && colour_count >= kBrightColourCount) {
    style.foreground += 8;
  } else if (bright) {
    style.bold = true;
  }
  return style;
}

char AsciiStandIn(BYTE byte) {
  if (byte < 0x20) {
    return kControlStandIns[byte];
  }
  // Must come before the ASCII test below, which would return this control character unchanged.
  if (byte == 0x7F) {
    return '^';
  }
  if (byte < 0x80) {
    return static_cast<char>(byte);
  }
  return kUpperStandIns[byte - 0x80];
}
