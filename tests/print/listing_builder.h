// Builds entry lists by hand for printout tests: records with a given name,
// size, attributes and stamp, appended to the list in a fresh arena.
#pragma once

#include <string>
#include <string_view>

#include "control/program_data.h"

/// A packed date (day, month, years since 1980) and time (hours, minutes).
USHORT PackedDate(int year, int month, int day);
USHORT PackedTime(int hours, int minutes);

/// A record with a 12-character normalised name (cut or padded with spaces).
FindRecord MakeRecord(std::string_view name, ULONG size, USHORT attributes = FILE_ARCHIVED,
                      USHORT date = PackedDate(1988, 4, 25), USHORT time = PackedTime(13, 5));

/// Appends a record at the tail of the list (allocating the arena first when
/// there is none) and returns its node; TopNode is the head.
USHORT AppendEntry(ProgramData& program, const FindRecord& record);

/// An 80-character row: the text, then spaces.
std::array<CHAR, kRowLength> Row(std::string_view text);

/// The bytes of a character array as a string.
template <std::size_t N>
std::string Text(const std::array<CHAR, N>& field) {
  return std::string(field.data(), N);
}
