/*
 * Unpacks bit fields by shift and mask and writes them as fixed-width digits; no terminating zero
 * is added, and field values are not checked for range.
 */
#include "screen/date_time_text.h"

namespace {

constexpr unsigned kFirstYear = 1980;

}  // namespace

void WriteTwoDigits(unsigned value, CHAR* destination) {
  destination[0] = static_cast<CHAR>('0' + value / 10 % 10);
  destination[1] = static_cast<CHAR>('0' + value % 10);
}

void FormatDate(USHORT packed_date, CHAR* destination) {
  const unsigned day = packed_date & 0x1Fu;
  const unsigned month = (packed_date >> 5) & 0x0Fu;
  const unsigned year = kFirstYear + (packed_date >> 9);
  WriteTwoDigits(month, destination);
  destination[2] = '/';
  WriteTwoDigits(day, destination + 3);
  destination[5] = '/';
  // The seven year bits reach 2107, so the century is dropped: 1980 gives "80", 2005 gives "05".
  WriteTwoDigits(year % 100, destination + 6);
}

void FormatTime(USHORT packed_time, CHAR* destination) {
  const unsigned minutes = (packed_time >> 5) & 0x3Fu;
  const unsigned hours = packed_time >> 11;
  WriteTwoDigits(hours, destination);
  destination[2] = ':';
  WriteTwoDigits(minutes, destination + 3);
}
