#include "list/directory_list.h"

#include "platform/doscalls.h"

EntryNode& NodeAt(const ProgramData& program, USHORT offset) {
  return *static_cast<EntryNode*>(MAKEP(program.list.ArenaSelector, offset));
}

void AllocateArena(ProgramData& program) {
  ListData& list = program.list;
  list.ArenaSize = kArenaStartSize;
  DosAllocSeg(list.ArenaSize, &list.ArenaSelector, 0);
  DosSubSet(list.ArenaSelector, 1, list.ArenaSize);
}

USHORT AllocateNode(ProgramData& program) {
  ListData& list = program.list;
  USHORT offset = 0;
  while (DosSubAlloc(list.ArenaSelector, &offset, kNodeSize) != NO_ERROR) {
    // The size is a 16-bit word: a step that would carry it past 64 KB means
    // the arena is as large as it can be.
    if (list.ArenaSelector == 0 || unsigned{list.ArenaSize} + kArenaGrowth >= kArenaLimit) {
      return 0;
    }
    list.ArenaSize = static_cast<USHORT>(list.ArenaSize + kArenaGrowth);
    DosReallocSeg(list.ArenaSize, list.ArenaSelector);
    DosSubSet(list.ArenaSelector, 0, list.ArenaSize);
  }
  return offset;
}

void ReadDirectory(ProgramData&) {}

void NormalizeEntryName(FindRecord&) {}
