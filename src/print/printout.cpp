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

// Each row as two writes, its text and the line end; an empty row as the line
// end alone.
class PrinterRowSink : public ListingRowSink {
 public:
  explicit PrinterRowSink(PrinterOpenBlock& block) : block_(block) {}
  bool WriteRow(const CHAR* text, USHORT length) override {
    return (length == 0 || WritePrinter(block_, text, length)) &&
           WritePrinter(block_, kLineEnd.data(), static_cast<USHORT>(kLineEnd.size()));
  }

 private:
  PrinterOpenBlock& block_;
};

template <std::size_t N>
bool WriteRowText(ListingRowSink& sink, const std::array<CHAR, N>& text) {
  return sink.WriteRow(text.data(), static_cast<USHORT>(N));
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
    PrinterRowSink sink(block);
    const bool written = WriteListingRows(program, sink);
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

bool WriteListingRows(ProgramData& program, ListingRowSink& sink) {
  const ScreenData& screen = program.screen;
  if (!WriteRowText(sink, screen.TitleRow) || !WriteRowText(sink, screen.VolumeRow) ||
      !WriteRowText(sink, program.control.PathRow) || !sink.WriteRow(nullptr, 0)) {
    return false;
  }
  // The count bounds the walk, so a damaged link can never loop the listing.
  USHORT written = 0;
  for (USHORT node = program.list.HeadNode; node != 0 && written < program.list.EntryCount;
       node = NodeAt(program, node).next, ++written) {
    FormatEntryLine(program, NodeAt(program, node).record);
    if (!WriteRowText(sink, screen.LineBuffer)) {
      return false;
    }
  }
  return sink.WriteRow(nullptr, 0);
}
