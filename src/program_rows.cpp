/*
 * Writes the status row: a message may be shorter than the row, so blanks go first, while the path
 * text covers the full width by itself.
 */
#include "program_rows.h"

#include "platform/viocalls.h"
#include "program_data.h"

void ShowStatusMessage(const ProgramData& program, std::string_view message) {
  VioWrtCharStrAtt(program.screen.BlankRow.data(), kRowLength, kStatusRow, 0, &StatusAttr, kScreen);
  VioWrtCharStrAtt(message.data(), static_cast<USHORT>(message.size()), kStatusRow, 0, &StatusAttr,
                   kScreen);
}

void ShowPathRow(const ProgramData& program) {
  VioWrtCharStrAtt(program.control.PathRow.data(), kRowLength, kStatusRow, 0, &InfoAttr, kScreen);
}
