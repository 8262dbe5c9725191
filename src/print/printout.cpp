#include "print/printout.h"

#include "list/directory_list.h"
#include "platform/doscalls.h"
#include "platform/viocalls.h"
#include "screen/entry_line.h"

namespace {

constexpr HVIO kScreen = 0;

template <std::size_t N>
constexpr USHORT TextLength(const char (&)[N]) {
  return static_cast<USHORT>(N - 1);
}

// The message on the status row, the tone and the pause that let the user
// read it.
template <std::size_t N>
void ReportPrinterError(const char (&message)[N]) {
  VioWrtCharStrAtt(message, TextLength(message), kStatusRow, kPrinterMessageColumn, &StatusAttr,
                   kScreen);
  DosBeep(kPrinterErrorTone_hz, kPrinterErrorTone_ms);
  DosSleep(kPrinterErrorPause_ms);
}

// One write to the printer; false when it did not take the bytes.
bool WritePrinter(PrinterOpenBlock& block, const CHAR* bytes, USHORT count) {
  return DosWrite(block.Handle, bytes, count, &block.BytesWritten) == NO_ERROR;
}

bool WriteLineEnd(PrinterOpenBlock& block) {
  return WritePrinter(block, kLineEnd.data(), static_cast<USHORT>(kLineEnd.size()));
}

// A text and its line end, as two writes.
template <std::size_t N>
bool WriteLine(PrinterOpenBlock& block, const std::array<CHAR, N>& text) {
  return WritePrinter(block, text.data(), static_cast<USHORT>(N)) && WriteLineEnd(block);
}

// Writes the header rows, an empty line, every entry from the head of the list
// and an empty line; false at the first write that fails.
bool WriteListing(ProgramData& program) {
  PrinterOpenBlock& block = program.print.OpenBlock;
  const ScreenData& screen = program.screen;
  if (!WriteLine(block, screen.TitleRow) || !WriteLine(block, screen.VolumeRow) ||
      !WriteLine(block, program.control.PathRow) || !WriteLineEnd(block)) {
    return false;
  }
  // The count bounds the walk, so a damaged link can never loop the printer.
  USHORT printed = 0;
  for (USHORT node = program.list.HeadNode; node != 0 && printed < program.list.EntryCount;
       node = NodeAt(program, node).next, ++printed) {
    FormatEntryLine(program, NodeAt(program, node).record);
    if (!WriteLine(block, screen.LineBuffer)) {
      return false;
    }
  }
  return WriteLineEnd(block);
}

}  // namespace

void PrintListing(ProgramData& program) {
  PrinterOpenBlock& block = program.print.OpenBlock;
  VioWrtCharStrAtt(program.screen.BlankRow.data(), kRowLength, kStatusRow, 0, &StatusAttr, kScreen);
  VioWrtCharStrAtt(kPrintingMessage, TextLength(kPrintingMessage), kStatusRow, 0, &StatusAttr,
                   kScreen);

  if (DosOpen(block.DeviceName.data(), &block.Handle, &block.ActionTaken, block.InitialSize,
              block.Attribute, block.OpenFlag, block.OpenMode, block.Reserved) != NO_ERROR) {
    ReportPrinterError(kOpenErrorMessage);
  } else {
    const bool written = WriteListing(program);
    if (!written) {
      ReportPrinterError(kWriteErrorMessage);
    }
    // A printout lost when the printer finishes it is a write error too; after
    // a write error it has been reported already.
    if (DosClose(block.Handle) != NO_ERROR && written) {
      ReportPrinterError(kWriteErrorMessage);
    }
    block = PrinterOpenBlock{};
  }

  VioWrtCharStrAtt(program.control.PathRow.data(), kRowLength, kStatusRow, 0, &InfoAttr, kScreen);
}
