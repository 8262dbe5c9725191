// The listing printout on the printer device.
#pragma once

#include "control/program_data.h"

/// Prints the header rows and every entry in the list's order on "LPT1",
/// reporting open and write errors on the status row. EntryCount must be at
/// least 1. The list and the page on screen are not changed.
void PrintListing(ProgramData& program);
