#include "screen/header_rows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/doscalls.h"
#include "platform/viocalls.h"
#include "screen/date_time_text.h"

namespace {

// Title row columns of the system date and time.
constexpr USHORT kMonthColumn = 66;
constexpr USHORT kDayColumn = 69;
constexpr USHORT kYearColumn = 72;
constexpr USHORT kHoursColumn = 75;
constexpr USHORT kMinutesColumn = 78;

// Digits of the free-bytes figure.
constexpr USHORT kFreeDigits = 10;

// The largest count the ten digits hold; larger counts go in 1,024-byte
// units, the smallest that brings the figure within ten digits.
constexpr std::uint64_t kLargestFreeFigure = 9999999999;
constexpr std::uint64_t kFreeUnit = 1024;
constexpr USHORT kFreeUnitTextLength = 11;
constexpr const char* kFreeUnitTexts[] = {"BYTES FREE ", "KBYTES FREE", "MBYTES FREE",
                                          "GBYTES FREE", "TBYTES FREE"};

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The file-system buffers are cleared by their length words, which are the
// lengths the queries are given; they start as the buffers' sizes.
static_assert(ScreenData{}.VolumeInfoLength == sizeof ScreenData{}.VolumeInfo);
static_assert(ScreenData{}.AllocationInfoLength == sizeof ScreenData{}.AllocationInfo);

// Zeroes a buffer by its length word, never past its size.
void ClearByLength(void* buffer, USHORT length, std::size_t size) {
  std::memset(buffer, 0, std::min<std::size_t>(length, size));
}

// available units x sectors per unit x bytes per sector, held at the largest
// 64-bit count where it would pass it.
std::uint64_t FreeBytes(const FSALLOCATE& allocation) {
  std::uint64_t bytes = 0;
  if (__builtin_mul_overflow(std::uint64_t{allocation.cUnitAvail}, allocation.cSectorUnit,
                             &bytes) ||
      __builtin_mul_overflow(bytes, std::uint64_t{allocation.cbSector}, &bytes)) {
    return UINT64_MAX;
  }
  return bytes;
}

// Ten digits with leading zeros, up to nine of them blanked, spread over the
// 13 columns as 1 + 3 + 3 + 3 digits with a comma after each group that ends
// in a digit.
void WriteFreeFigure(std::uint64_t figure, CHAR* field) {
  CHAR digits[kFreeDigits];
  std::uint64_t high = figure / 10000;
  std::uint64_t low = figure % 10000;
  for (int i = 5; i >= 0; --i) {
    digits[i] = static_cast<CHAR>('0' + high % 10);
    high /= 10;
  }
  for (int i = 9; i >= 6; --i) {
    digits[i] = static_cast<CHAR>('0' + low % 10);
    low /= 10;
  }
  for (USHORT i = 0; i + 1 < kFreeDigits && digits[i] == '0'; ++i) {
    digits[i] = ' ';
  }

  constexpr USHORT kGroupEnds[] = {1, 4, 7, 10};
  USHORT digit = 0;
  USHORT column = 0;
  for (USHORT group = 0; group < 4; ++group) {
    for (; digit < kGroupEnds[group]; ++digit) {
      field[column++] = digits[digit];
    }
    // The separator after the last group is the space in column 68.
    if (group < 3) {
      field[column++] = digits[digit - 1] != ' ' ? ',' : ' ';
    }
  }
}

}  // namespace

void BuildTitleDateTime(ProgramData& program) {
  auto& row = program.screen.TitleRow;
  DATETIME now{};
  DosGetDateTime(&now);
  unsigned year = now.year - 1900u;
  if (year >= 100) {
    year -= 100;
  }
  WriteTwoDigits(now.month, &row[kMonthColumn]);
  row[kMonthColumn + 2] = '/';
  WriteTwoDigits(now.day, &row[kDayColumn]);
  row[kDayColumn + 2] = '/';
  // Two digits whatever the century.
  WriteTwoDigits(year % 100, &row[kYearColumn]);
  WriteTwoDigits(now.hours, &row[kHoursColumn]);
  row[kHoursColumn + 2] = ':';
  WriteTwoDigits(now.minutes, &row[kMinutesColumn]);
}

void BuildVolumeRow(ProgramData& program) {
  ScreenData& screen = program.screen;
  auto& row = screen.VolumeRow;
  const USHORT drive = program.control.DriveNumber;

  if (DosQFSInfo(drive, screen.VolumeInfoLevel, reinterpret_cast<BYTE*>(&screen.VolumeInfo),
                 screen.VolumeInfoLength) == NO_ERROR) {
    const FSINFO& info = screen.VolumeInfo;
    const USHORT label_length = info.cchVolLabel < kLabelLimit ? info.cchVolLabel : kLabelLimit;
    for (USHORT i = 0; i < label_length; ++i) {
      row[kLabelColumn + i] = info.szVolLabel[i];
    }
    FormatDate(info.fdateCreation, &row[kVolumeDateColumn]);
    FormatTime(info.ftimeCreation, &row[kVolumeTimeColumn]);
  }

  DosQFSInfo(drive, screen.AllocationInfoLevel, reinterpret_cast<BYTE*>(&screen.AllocationInfo),
             screen.AllocationInfoLength);
  const FSALLOCATE& allocation = screen.AllocationInfo.allocation;

  // The identifier is the first four bytes of the buffer, in stored order.
  FormatHexBytes(reinterpret_cast<const BYTE*>(&screen.AllocationInfo), kIdentifierBytes,
                 &row[kIdentifierColumn]);

  std::uint64_t figure = FreeBytes(allocation);
  std::size_t unit = 0;
  while (figure > kLargestFreeFigure) {
    figure /= kFreeUnit;
    ++unit;
  }
  WriteFreeFigure(figure, &row[kFreeColumn]);
  for (USHORT i = 0; i < kFreeUnitTextLength; ++i) {
    row[kFreeUnitColumn + i] = kFreeUnitTexts[unit][i];
  }
}

void ResetVolumeState(ProgramData& program) {
  ScreenData& screen = program.screen;
  ClearByLength(&screen.AllocationInfo, screen.AllocationInfoLength, sizeof screen.AllocationInfo);
  ClearByLength(&screen.VolumeInfo, screen.VolumeInfoLength, sizeof screen.VolumeInfo);
  std::memset(screen.VolumeRow.data() + kVolumeFieldsColumn, ' ', kVolumeFieldsWidth);
}

void FormatHexBytes(const BYTE* bytes, USHORT count, CHAR* destination) {
  for (USHORT i = 0; i < count; ++i) {
    destination[2 * i] = kHexDigits[bytes[i] >> 4];
    destination[2 * i + 1] = kHexDigits[bytes[i] & 0x0F];
  }
}

void DrawScreen(ProgramData& program) {
  ScreenData& screen = program.screen;
  VioScrollUp(0, 0, kWholeScreen, kWholeScreen, kWholeScreen, ListCell.data(), kScreen);
  VioSetCurPos(0, 0, kScreen);
  VioWrtCharStrAtt(screen.TitleRow.data(), kRowLength, kTitleRow, 0, &HeaderAttr, kScreen);
  VioWrtCharStrAtt(screen.VolumeRow.data(), kRowLength, kVolumeRow, 0, &InfoAttr, kScreen);
  VioWrtCharStrAtt(screen.KeyHelpRow.data(), kRowLength, kKeyHelpRow, 0, &HeaderAttr, kScreen);
  ShowPathRow(program);
}
