// Entry lists built by hand in a fresh arena, for tests and benchmarks that
// need a list without a directory behind it.
#pragma once

#include <string_view>

#include "program_data.h"

/// A packed date (day, month, years since 1980) and time (hours, minutes,
/// two-second units: odd seconds are rounded down).
USHORT PackDate(int year, int month, int day);
USHORT PackTime(int hours, int minutes, int seconds = 0);

/// A record with a 12-character normalised name (cut or padded with spaces)
/// and a zero byte after it.
FindRecord MakeRecord(std::string_view name, ULONG size, USHORT attributes = FILE_ARCHIVED,
                      USHORT date = PackDate(1988, 4, 25), USHORT time = PackTime(13, 5));

/// Appends a record at the tail of the list (allocating the arena first when
/// there is none), counts it and makes TopNode the head. Returns its node, or
/// 0 when the arena is full.
USHORT AppendEntry(ProgramData& program, const FindRecord& record);
