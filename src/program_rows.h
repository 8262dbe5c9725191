// The screen rows every subsystem writes: their width and numbers, the cell
// attributes and fills they are written with, and the marker of a cut text.
#pragma once

#include <array>

#include "platform/os2types.h"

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
