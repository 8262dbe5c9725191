#include "print/printout.h"

void PrintListing(ProgramData&) {}
