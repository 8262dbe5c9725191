/*
 * Lends every caller the same static CUPS device, never to be deleted.
 */
#include "platform/host/system_printer.h"

#include "platform/host/cups_printer.h"

PrinterDevice* SystemPrinter() {
  static CupsPrinter printer;
  return &printer;
}
