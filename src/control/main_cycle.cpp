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

namespace {

// The steps of a turn before the view: the header step, a fresh arena and the
// read.
void ReadTurn(ProgramData& program) {
  BuildTitleDateTime(program);
  BuildVolumeRow(program);
  AllocateArena(program);
  ReadDirectory(program);
}

}  // namespace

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

void ReadListing(ProgramData& program, void (*sort)(ProgramData&)) {
  ReadTurn(program);
  ListData& list = program.list;
  if (list.EntryCount == 0) {
    return;
  }
  list.TopNode = list.HeadNode;
  SortByName(program);
  if (sort != nullptr && sort != SortByName) {
    list.TopNode = list.HeadNode;
    sort(program);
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
