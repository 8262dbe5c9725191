// Packed dates and times, and the two-digit fields they are made of, as
// screen text.
#pragma once

#include "platform/os2types.h"

/// Writes the last two decimal digits of value, with a leading zero, into the
/// 2 characters at destination.
void WriteTwoDigits(unsigned value, CHAR* destination);

/// Writes a packed date (day bits 0-4, month 5-8, years since 1980 9-15) as
/// "MM/DD/YY" into the 8 characters at destination.
void FormatDate(USHORT packed_date, CHAR* destination);

/// Writes a packed time (two-second units bits 0-4, minutes 5-10, hours 11-15)
/// as "HH:MM" into the 5 characters at destination.
void FormatTime(USHORT packed_time, CHAR* destination);
