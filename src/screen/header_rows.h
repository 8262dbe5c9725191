// The screen frame: title, volume, key-help and path rows.
#pragma once

#include "program_data.h"

/// Fills the system date and time of the title row from DosGetDateTime.
void BuildTitleDateTime(ProgramData& program);

/// Queries the file system of DriveNumber and fills the volume row: label and
/// creation stamp only when the label query succeeds, identifier and free
/// bytes always (zeros when that query fails).
void BuildVolumeRow(ProgramData& program);

/// Zeroes the level-1 and level-2 file-system buffers by their length words
/// (never past their sizes), then blanks the label, volume date and volume
/// time of the volume row. The identifier and free bytes stay: BuildVolumeRow
/// always rewrites them.
void ResetVolumeState(ProgramData& program);

/// Writes `count` bytes as 2 x count upper-case hex digits, high half first.
void FormatHexBytes(const BYTE* bytes, USHORT count, CHAR* destination);

/// Paints the frame: the whole screen blanked with ListCell, the cursor at
/// 0,0, and the title, volume, key-help and path rows.
void DrawScreen(ProgramData& program);
