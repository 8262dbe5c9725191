/*
 * Builds the search path once, then repeats turns: read the directory into a fresh arena, run the
 * viewer, and go round again on a refresh. Turns share program.list, so ResetForRefresh has to run
 * before the next AllocateArena.
 */
#include "control/main_cycle.h"

#include "control/search_spec.h"
#include "list/directory_list.h"
#include "list/sorts.h"
#include "platform/doscalls.h"
#include "screen/header_rows.h"
#include "screen/viewer.h"

void StartProgram(ProgramData& program, SEL environment, USHORT command_line_offset,
                  const ListSort& opening) {
  BuildSearchSpec(program, static_cast<const CHAR*>(MAKEP(environment, command_line_offset)));
  MainCycle(program, opening);
}

bool ReadTurn(ProgramData& program, bool show_first_page) {
  BuildTitleDateTime(program);
  BuildVolumeRow(program);
  AllocateArena(program);
  static constexpr FirstEntriesRead kFirstPage{kPageSize, ShowFirstPage};
  return ReadDirectory(program, show_first_page ? &kFirstPage : nullptr);
}

void MainCycle(ProgramData& program, const ListSort& first_opening) {
  // The loop tests this pointer by address, so a copy of the first kListSorts entry would count as
  // another order and get no early page.
  const ListSort* opening = &first_opening;
  for (;;) {
    // Another opening order sorts before its first page.
    const bool first_page_shown = ReadTurn(program, opening == &kListSorts.front());
    if (RunViewer(program, *opening, first_page_shown) != kOutcomeRefresh) {
      DosExit(EXIT_PROCESS, 0);
    }
    ResetForRefresh(program);
    opening = &kListSorts.front();
  }
}

void ResetForRefresh(ProgramData& program) {
  ListData& list = program.list;
  // The segment is freed while ArenaSelector still names it; clearing the field first would lose
  // the arena.
  DosFreeSeg(list.ArenaSelector);
  list.SearchHandle = HDIR_SYSTEM;
  list.EntryCount = 0;
  list.HeadNode = 0;
  list.TailNode = 0;
  list.TopNode = 0;
  list.ArenaSelector = 0;
  list.ArenaSize = 0;
  list.SearchCount = 1;
  list.ListIncomplete = false;
  list.OpeningResult = NO_ERROR;
  ResetVolumeState(program);
}
