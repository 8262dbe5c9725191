// The listing printout on the printer device.
#pragma once

#include "program_data.h"

/// Prints the header rows and every entry in the list's order on "LPT1"
/// (the listing's rows, WriteListingRows), showing "PRINTING !" on the status
/// row meanwhile and the path row after. An open that fails, a write that
/// fails and a printout lost on closing are each shown on the status row with
/// a tone and a 4-second pause. EntryCount must be at least 1. The list,
/// TopNode and the page on screen are not changed.
void PrintListing(ProgramData& program);
