#include "platform/host/system_printer.h"

#include <string>

#include "platform/host/cups_printer.h"
#include "platform/host/terminal_signals.h"

namespace {

constexpr char kNotPrintedNote[] = "dirview: the last printout was not printed: ";

// The CUPS printer, with the reason its last printout was lost kept ready as
// the line the process writes when it ends.
class NotedPrinter final : public PrinterDevice {
 public:
  bool Open() override { return Noted(printer_.Open()); }
  bool Write(const BYTE* bytes, USHORT count) override {
    // A write that is taken changes nothing to tell.
    return printer_.Write(bytes, count) || Noted(false);
  }
  bool Close() override { return Noted(printer_.Close()); }

 private:
  bool Noted(bool done) {
    const std::string& failure = printer_.LastFailure();
    SetEndingNote(failure.empty() ? std::string() : kNotPrintedNote + failure + "\n");
    return done;
  }

  CupsPrinter printer_;
};

}  // namespace

PrinterDevice* SystemPrinter() {
  static NotedPrinter printer;
  return &printer;
}
