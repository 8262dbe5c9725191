#include "control/main_cycle.h"

#include "control/search_spec.h"
#include "list/directory_list.h"
#include "list/sorts.h"
#include "platform/doscalls.h"
#include "screen/header_rows.h"
#include "screen/viewer.h"

void StartProgram(ProgramData& program, SEL environment, USHORT command_line_offset,
                  SortOrder opening) {
  BuildSearchSpec(program, static_cast<const CHAR*>(MAKEP(environment, command_line_offset)));
  MainCycle(program, opening);
}

void ReadTurn(ProgramData& program) {
  BuildTitleDateTime(program);
  BuildVolumeRow(program);
  AllocateArena(program);
  ReadDirectory(program);
}

void MainCycle(ProgramData& program, SortOrder opening) {
  for (;;) {
    ReadTurn(program);
    if (RunViewer(program, opening) != kOutcomeRefresh) {
      DosExit(EXIT_PROCESS, 0);
    }
    ResetForRefresh(program);
    opening = SortOrder::kName;
  }
}

void ResetForRefresh(ProgramData& program) {
  ListData& list = program.list;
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
  list.FirstSearchResult = NO_ERROR;
  ResetVolumeState(program);
}
