// Start-up and the read-view cycle.
#pragma once

#include "list/sorts.h"
#include "program_data.h"

/// The process entry: BuildSearchSpec, then MainCycle. Never returns.
[[noreturn]] void StartProgram(ProgramData& program, SEL environment, USHORT command_line_offset,
                               const ListSort& opening = kListSorts.front());

/// The steps of a turn before the view: the title's date and time, the volume
/// row, a fresh arena and the read of the directory. With `show_first_page`,
/// the read paints the frame and the first page by name (ShowFirstPage) as
/// soon as a page's entries have come in name order; true when it did and
/// the whole list came so, the page standing for RunViewer's opening.
bool ReadTurn(ProgramData& program, bool show_first_page = false);

/// Header step, arena, read and view, again after every refresh; ends the
/// process through DosExit with result 0 when the viewer says exit. The first
/// view opens in the `opening` order, every refresh by name; a turn that
/// opens by name shows its first page while it reads on.
[[noreturn]] void MainCycle(ProgramData& program, const ListSort& opening = kListSorts.front());

/// Frees the arena and clears the list, the search state, the file-system
/// query buffers and the volume fields of the volume row.
void ResetForRefresh(ProgramData& program);
