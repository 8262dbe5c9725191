#include "screen/entry_line.h"

#include "screen/date_time_text.h"

namespace {

// Columns of the entry line.
constexpr USHORT kNameColumn = 0;
constexpr USHORT kHiddenColumn = 14;
constexpr USHORT kSystemColumn = 15;
constexpr USHORT kReadOnlyColumn = 16;
constexpr USHORT kArchiveColumn = 17;
constexpr USHORT kSizeColumn = 18;
constexpr USHORT kSizeWidth = 8;
constexpr USHORT kDirColumn = 20;
constexpr USHORT kDateColumn = 27;
constexpr USHORT kTimeColumn = 36;

constexpr char kDirText[] = "<DIR>";
constexpr char kHugeSizeText[] = "     >4G";
// The size a file of 4 GiB or more is stored with.
constexpr ULONG kHugeSize = 0xFFFFFFFF;
// The smallest size that no longer fits the eight digits, and the unit that
// larger sizes are shown in.
constexpr ULONG kLargeSize = 100000000;
constexpr ULONG kKilobyte = 1024;

// Writes `value` as `width` decimal digits with leading zeros, most
// significant first.
void WriteDigits(ULONG value, USHORT width, CHAR* destination) {
  for (USHORT i = width; i > 0; --i) {
    destination[i - 1] = static_cast<CHAR>('0' + value % 10);
    value /= 10;
  }
}

// Turns up to `most` leading zeros into spaces.
void BlankLeadingZeros(CHAR* digits, USHORT most) {
  for (USHORT i = 0; i < most && digits[i] == '0'; ++i) {
    digits[i] = ' ';
  }
}

void WriteSize(ULONG size, CHAR* field) {
  if (size == kHugeSize) {
    for (USHORT i = 0; i < kSizeWidth; ++i) {
      field[i] = kHugeSizeText[i];
    }
    return;
  }
  if (size >= kLargeSize) {
    // Seven digits of kilobytes, rounded up, and the unit in the last column.
    const ULONG kilobytes = size / kKilobyte + (size % kKilobyte != 0 ? 1 : 0);
    WriteDigits(kilobytes, kSizeWidth - 1, field);
    field[kSizeWidth - 1] = 'K';
    BlankLeadingZeros(field, kSizeWidth - 2);
    return;
  }
  const ULONG quotient = size / 10000;
  const ULONG remainder = size % 10000;
  WriteDigits(quotient % 10000, 4, field);
  WriteDigits(remainder, 4, field + 4);
  BlankLeadingZeros(field, kSizeWidth - 1);
}

}  // namespace

void FormatEntryLine(ProgramData& program, const FindRecord& record) {
  auto& line = program.screen.LineBuffer;
  line.fill(' ');

  const USHORT name_length =
      record.cchName < kNormalizedNameLength ? record.cchName : kNormalizedNameLength;
  for (USHORT i = 0; i < name_length; ++i) {
    line[kNameColumn + i] = record.achName[i];
  }

  FormatDate(record.fdateLastWrite, &line[kDateColumn]);
  FormatTime(record.ftimeLastWrite, &line[kTimeColumn]);

  const USHORT attributes = record.attrFile;
  if (attributes & FILE_HIDDEN) {
    line[kHiddenColumn] = 'H';
  }
  if (attributes & FILE_SYSTEM) {
    line[kSystemColumn] = 'S';
  }
  if (attributes & FILE_READONLY) {
    line[kReadOnlyColumn] = 'R';
  }
  if (attributes & FILE_ARCHIVED) {
    line[kArchiveColumn] = 'A';
  }

  if (attributes & FILE_DIRECTORY) {
    for (std::size_t i = 0; i + 1 < sizeof kDirText; ++i) {
      line[kDirColumn + i] = kDirText[i];
    }
    return;
  }
  WriteSize(record.cbFile, &line[kSizeColumn]);
}
