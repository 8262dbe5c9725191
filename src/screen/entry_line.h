// The 42-character line of one directory entry.
#pragma once

#include "program_data.h"

/// Renders a record into LineBuffer: name, attribute letters, size or <DIR>,
/// last-write date and time. The record is not changed.
void FormatEntryLine(ProgramData& program, const FindRecord& record);
