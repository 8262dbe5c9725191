// Start-up and the read-view cycle.
#pragma once

#include "list/sorts.h"
#include "program_data.h"

/// The process entry: BuildSearchSpec, then MainCycle. Never returns.
[[noreturn]] void StartProgram(ProgramData& program, SEL environment, USHORT command_line_offset,
                               SortOrder opening = SortOrder::kName);

/// The steps of a turn before the view: the title's date and time, the volume
/// row, a fresh arena and the read of the directory.
void ReadTurn(ProgramData& program);

/// Header step, arena, read and view, again after every refresh; ends the
/// process through DosExit with result 0 when the viewer says exit. The first
/// view opens in the `opening` order, every refresh by name.
[[noreturn]] void MainCycle(ProgramData& program, SortOrder opening = SortOrder::kName);

/// Frees the arena and clears the list, the search state, the file-system
/// query buffers and the volume fields of the volume row.
void ResetForRefresh(ProgramData& program);
