#include "control/main_cycle.h"

#include "platform/doscalls.h"

void StartProgram(ProgramData& program, SEL, USHORT) {
  MainCycle(program);
}
void MainCycle(ProgramData&) {
  DosExit(EXIT_PROCESS, 0);
}
void ResetForRefresh(ProgramData&) {}
