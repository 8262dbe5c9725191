// Start-up and the read-view cycle.
#pragma once

#include "program_data.h"

/// The process entry: builds the search path from the command line (program
/// name, zero byte, argument text, zero byte at command_line_offset in the
/// environment segment), then runs MainCycle. Never returns.
[[noreturn]] void StartProgram(ProgramData& program, SEL environment, USHORT command_line_offset);

/// Header step, arena, read and view, again after every refresh; ends the
/// process through DosExit with result 0 when the viewer says exit.
[[noreturn]] void MainCycle(ProgramData& program);

/// Frees the arena and clears the list, the search state, the file-system
/// query buffers and the volume fields of the volume row.
void ResetForRefresh(ProgramData& program);
