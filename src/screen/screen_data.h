// The screen's own data: the texts of the header rows, the entry line, the
// file-system query buffers and the viewer's page state.
#pragma once

#include <array>

#include "fixed_text.h"
#include "platform/os2types.h"
#include "program_rows.h"

/// Entries on a page.
inline constexpr USHORT kPageSize = 21;
/// Width of an entry line.
inline constexpr USHORT kLineLength = 42;

/// Lengths and levels of the file-system query buffers.
inline constexpr USHORT kVolumeInfoLength = 18;
inline constexpr USHORT kVolumeInfoLevel = 2;
inline constexpr USHORT kAllocationInfoLength = 20;
inline constexpr USHORT kAllocationInfoLevel = 1;

/// The level-1 buffer: the record and two bytes beyond it.
struct AllocationBuffer {
  FSALLOCATE allocation;
  BYTE beyond[2];
};
static_assert(sizeof(AllocationBuffer) == kAllocationInfoLength);
static_assert(sizeof(FSINFO) == kVolumeInfoLength);

#ifndef DIRVIEW_VERSION
#define DIRVIEW_VERSION "0.0.0"
#endif

/// The version shown in the title row and by --version.
inline constexpr char kVersion[] = DIRVIEW_VERSION;

constexpr std::array<CHAR, kRowLength> InitialTitleRow() {
  auto row = FixedText<kRowLength>(" DIRVIEW ");
  PlaceText(row, 9, DIRVIEW_VERSION " - DIRECTORY VIEWER");
  // Columns 35 on are the date and time part; the name never passes column 34.
  auto tail = FixedText<45>("                     SYS DATE: MM/DD/YY HH:MM");
  for (std::size_t i = 0; i < tail.size(); ++i) {
    row[35 + i] = tail[i];
  }
  return row;
}

constexpr std::array<CHAR, kRowLength> InitialVolumeRow() {
  auto row = FixedText<kRowLength>("VOLSER:");
  PlaceText(row, 36, "(OS2/ID:");
  PlaceText(row, 52, ")");
  PlaceText(row, 69, "BYTES FREE ");
  return row;
}

struct ScreenData {
  std::array<CHAR, kRowLength> TitleRow = InitialTitleRow();
  std::array<CHAR, kRowLength> VolumeRow = InitialVolumeRow();
  std::array<CHAR, kRowLength> KeyHelpRow = FixedText<kRowLength>(
      "<PGUP/DN> :SORT=<F1>NAME <F2>EXT <F3>SIZE <F4>DATE <F5>PRT <F9>REFRESH <ESC>EXIT");
  std::array<CHAR, kRowLength> BlankRow = FixedText<kRowLength>("");
  /// The text of one entry.
  std::array<CHAR, kLineLength> LineBuffer = FixedText<kLineLength>("");
  /// Level-2 and level-1 file-system query buffers, with their length and
  /// level words.
  FSINFO VolumeInfo{};
  USHORT VolumeInfoLength = kVolumeInfoLength;
  USHORT VolumeInfoLevel = kVolumeInfoLevel;
  AllocationBuffer AllocationInfo{};
  USHORT AllocationInfoLength = kAllocationInfoLength;
  USHORT AllocationInfoLevel = kAllocationInfoLevel;
  /// The last node shown by the latest page.
  USHORT BottomNode = 0;
};
