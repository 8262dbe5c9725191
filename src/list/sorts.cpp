#include "list/sorts.h"

void SortByName(ProgramData&) {}
void SortByExt(ProgramData&) {}
void SortBySize(ProgramData&) {}
void SortByDateTime(ProgramData&) {}
void SwapRecords(ProgramData&, USHORT, USHORT) {}
