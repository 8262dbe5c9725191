#include "screen/entry_line.h"

void FormatEntryLine(ProgramData&, const FindRecord&) {}
