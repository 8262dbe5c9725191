#include "print/printout.h"

#include "platform/doscalls.h"
#include "platform/viocalls.h"
#include "print/listing_rows.h"

namespace {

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

}  // namespace

void PrintListing(ProgramData& program) {
  PrinterOpenBlock& block = program.print.OpenBlock;
  ShowStatusMessage(program, {kPrintingMessage, TextLength(kPrintingMessage)});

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

  ShowPathRow(program);
}
