// All of the program's data, grouped by the subsystem that owns it, in one
// object for the process. Every field starts with its initial content. Each
// subsystem includes this header, never another subsystem's data header.
#pragma once

#include "control/control_data.h"
#include "list/list_data.h"
#include "print/print_data.h"
#include "program_rows.h"
#include "screen/screen_data.h"

struct ProgramData {
  ControlData control;
  ListData list;
  ScreenData screen;
  PrintData print;
};
