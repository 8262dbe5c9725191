#include "screen/header_rows.h"

void BuildTitleDateTime(ProgramData&) {}
void BuildVolumeRow(ProgramData&) {}
void FormatHexBytes(const BYTE*, USHORT, CHAR*) {}
void DrawScreen(ProgramData&) {}
