// The data of start-up and the search path: the command-line argument, the
// drive and directory it names, and the texts built from them.
#pragma once

#include <array>

#include "fixed_text.h"
#include "platform/os2types.h"
#include "program_rows.h"

/// Sizes of the argument, current-directory and search buffers.
inline constexpr USHORT kArgumentSize = 128;
inline constexpr USHORT kCurrentDirectorySize = 128;
inline constexpr USHORT kSearchSpecSize = 128;
/// The pattern that matches every entry.
inline constexpr char kAllEntries[] = "*.*";

/// Outcome of the view step.
inline constexpr USHORT kOutcomeRefresh = 0;
inline constexpr USHORT kOutcomeExit = 1;

struct ControlData {
  /// The first command-line token and its length in characters.
  std::array<CHAR, kArgumentSize> ArgumentText{};
  USHORT ArgumentLength = 0;
  /// Drive of the search path, 1 = A.
  USHORT DriveNumber = 0;
  /// Second result of DosQCurDisk, not used further.
  ULONG DriveMap = 0;
  /// Result of DosQCurDir, with its length word.
  std::array<CHAR, kCurrentDirectorySize> CurrentDirectory{};
  USHORT CurrentDirectoryLength = kCurrentDirectorySize;
  /// What DosQCurDir returned for a relative path (0 when it succeeded or was
  /// not asked). When it failed, nothing is searched and the search's result
  /// is this: the root is never searched in the directory's place.
  USHORT CurrentDirectoryResult = NO_ERROR;
  /// The search path being built, zero-terminated.
  std::array<CHAR, kSearchSpecSize> SearchSpec = FixedText<kSearchSpecSize>("?:\\", '\0');
  /// Set when the search path does not fit: the drive, directory and pattern
  /// were cut to fit SearchSpec, or the drive's current directory did not fit
  /// even as aliases. The search buffer then stays empty.
  bool SearchSpecCut = false;
  /// The copy of SearchSpec that the directory search reads.
  std::array<CHAR, kSearchSpecSize> SearchBuffer{};
  /// Text of screen row 24.
  std::array<CHAR, kRowLength> PathRow = FixedText<kRowLength>("?:\\");
};
