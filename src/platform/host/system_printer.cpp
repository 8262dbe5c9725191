#include "platform/host/system_printer.h"

PrinterDevice* SystemPrinter() {
  return nullptr;
}
