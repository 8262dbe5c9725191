// The screen's own data: the texts of the header rows, the entry line, the
// file-system query buffers and the viewer's page state.
#pragma once

#include <array>

#include "fixed_text.h"
#include "platform/os2types.h"
#include "program_rows.h"
#include "version.h"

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

/// Volume row columns: the label (at most kLabelLimit characters), the
/// volume's creation date and time, the identifier's opening text, its hex
/// digits and closing bracket, the free-bytes figure and its unit text.
inline constexpr USHORT kLabelColumn = 8;
inline constexpr USHORT kLabelLimit = 11;
inline constexpr USHORT kVolumeDateColumn = 20;
inline constexpr USHORT kVolumeTimeColumn = 29;
inline constexpr USHORT kIdentifierTextColumn = 36;
inline constexpr USHORT kIdentifierColumn = 44;
inline constexpr USHORT kIdentifierBytes = 4;
inline constexpr USHORT kIdentifierEndColumn = 52;
inline constexpr USHORT kFreeColumn = 55;
inline constexpr USHORT kFreeUnitColumn = 69;
static_assert(kIdentifierColumn + 2 * kIdentifierBytes == kIdentifierEndColumn);
/// The label, volume date and volume time, blanked on every refresh.
inline constexpr USHORT kVolumeFieldsColumn = kLabelColumn;
inline constexpr USHORT kVolumeFieldsWidth = 27;
static_assert(kVolumeFieldsColumn + kVolumeFieldsWidth < kIdentifierTextColumn);

constexpr std::array<CHAR, kRowLength> InitialVolumeRow() {
  auto row = FixedText<kRowLength>("VOLSER:");
  PlaceText(row, kIdentifierTextColumn, "(OS2/ID:");
  PlaceText(row, kIdentifierEndColumn, ")");
  PlaceText(row, kFreeUnitColumn, "BYTES FREE ");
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
