// The screen rows every subsystem writes: their width and numbers, the cell
// attributes and fills they are written with, the marker of a cut text, and
// the two writes of the status row that every subsystem makes.
#pragma once

#include <array>
#include <string_view>

#include "platform/os2types.h"

struct ProgramData;

/// The screen's handle: the program's one screen.
inline constexpr HVIO kScreen = 0;
/// Rows, columns or lines to the screen's edge, for scrolling the whole screen.
inline constexpr USHORT kWholeScreen = 0xFFFF;

/// Width of a screen row's text.
inline constexpr USHORT kRowLength = 80;
/// The screen's right-pointing marker that shows a cut text.
inline constexpr CHAR kCutMarker = 0x10;

/// Cell attributes: blink bit, background in bits 4-6, foreground in bits 0-3.
inline constexpr BYTE HeaderAttr = 0x47;
inline constexpr BYTE InfoAttr = 0x17;
inline constexpr BYTE StatusAttr = 0x9C;
/// Fill cells (character, attribute).
inline constexpr std::array<BYTE, 2> ListCell = {' ', 0x06};
inline constexpr std::array<BYTE, 2> ExitCell = {' ', 0x07};

/// Screen rows of the frame and the list area.
inline constexpr USHORT kTitleRow = 0;
inline constexpr USHORT kVolumeRow = 1;
inline constexpr USHORT kFirstListRow = 2;
inline constexpr USHORT kLastListRow = 22;
inline constexpr USHORT kKeyHelpRow = 23;
inline constexpr USHORT kStatusRow = 24;

/// Blanks the status row, then writes `message` (at most kRowLength
/// characters) on it from column 0 in StatusAttr.
void ShowStatusMessage(const ProgramData& program, std::string_view message);

/// Puts the path row back on the status row, in InfoAttr.
void ShowPathRow(const ProgramData& program);
