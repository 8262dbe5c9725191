#include "screen/date_time_text.h"

void FormatDate(USHORT, CHAR*) {}
void FormatTime(USHORT, CHAR*) {}
