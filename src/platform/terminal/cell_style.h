// How a terminal shows a screen cell: the attribute byte as terminal colours,
// and a code-page byte as ASCII where the terminal cannot show its glyph.
#pragma once

#include "platform/os2types.h"

/// The terminal rendition of one attribute byte. Colours are ANSI numbers
/// (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white).
struct CellStyle {
  /// 0-7, or 8-15 for a bright colour on a terminal that has them.
  int foreground = 7;
  /// 0-7.
  int background = 0;
  bool bold = false;
  bool blink = false;
  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

/// The rendition of an attribute (blink bit 7, background bits 4-6, foreground
/// bits 0-3, colours in the PC's order: black, blue, green, cyan, red, magenta,
/// brown, grey). Bit 3 brightens the foreground: colours 8-15 on a terminal
/// with 16 colours or more, bold on one with fewer.
CellStyle StyleOfAttribute(BYTE attribute, int colour_count);

/// An ASCII character that stands for a code-page byte's glyph on a terminal
/// that cannot show it: ASCII bytes are themselves, accented letters their
/// base letter, box and block pieces '+', '-', '|', '=', '#'; 0x10 is '>'.
char AsciiStandIn(BYTE byte);
