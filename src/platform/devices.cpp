// Date and time, beep, sleep, exit and the printer device, served by the host.
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/doscalls.h"
#include "platform/names/codepage.h"
#include "platform/platform.h"

namespace {

// The one device handle this platform gives out.
constexpr HFILE kPrinterHandle = 3;
constexpr std::string_view kPrinterName = "LPT1";

// Device names ignore case, as file names do.
bool IsPrinterName(const CHAR* name) {
  if (name == nullptr) {
    return false;
  }
  // Looking at five bytes is enough: "LPT10" gives 5 and fails the length test, and nothing beyond
  // is read.
  const std::size_t length = ::strnlen(name, kPrinterName.size() + 1);
  return length == kPrinterName.size() && EqualIgnoringCase({name, length}, kPrinterName);
}

}  // namespace

USHORT DosGetDateTime(DATETIME* pdt) {
  CurrentPlatform().host.ReadClock(*pdt);
  return NO_ERROR;
}

USHORT DosBeep(USHORT usFrequency, USHORT usDuration_ms) {
  CurrentPlatform().host.Beep(usFrequency, usDuration_ms);
  return NO_ERROR;
}

USHORT DosSleep(ULONG ulTime_ms) {
  CurrentPlatform().host.Sleep(ulTime_ms);
  return NO_ERROR;
}

void DosExit(USHORT /*fTerminate*/, USHORT usExitCode) {
  CurrentPlatform().host.Exit(usExitCode);
  std::abort();  // a host's Exit never comes back
}

// Opens the printer, the one name accepted. The handle and action are written only on success.
USHORT DosOpen(const CHAR* pszFname, HFILE* phfOpen, USHORT* pusAction, ULONG /*ulFSize*/,
               USHORT /*usAttribute*/, USHORT /*fsOpenFlags*/, USHORT /*fsOpenMode*/,
               ULONG /*ulReserved*/) {
  Platform& platform = CurrentPlatform();
  if (!IsPrinterName(pszFname)) {
    return ERROR_FILE_NOT_FOUND;
  }
  PrinterDevice* printer = platform.host.Printer();
  // A nonzero printer_handle means the printer is already open, so a second open fails until
  // DosClose.
  if (printer == nullptr || platform.printer_handle != 0) {
    return ERROR_OPEN_FAILED;
  }
  if (!printer->Open()) {
    return ERROR_OPEN_FAILED;
  }
  // Recorded only once the device has opened, so a failed open leaves the handle 0 and can be
  // tried again.
  platform.printer_handle = kPrinterHandle;
  *phfOpen = kPrinterHandle;
  *pusAction = FILE_OPEN;
  return NO_ERROR;
}

USHORT DosWrite(HFILE hf, const void* pvBuf, USHORT cbBuf, USHORT* pcbBytesWritten) {
  Platform& platform = CurrentPlatform();
  *pcbBytesWritten = 0;
  // Zero needs its own test: printer_handle is 0 while nothing is open, and would match it.
  if (hf == 0 || hf != platform.printer_handle) {
    return ERROR_INVALID_HANDLE;
  }
  // Relies on the handle check above, since DosOpen sets the handle only after the host gave a
  // printer. The count reported is either 0 or all of cbBuf.
  if (!platform.host.Printer()->Write(static_cast<const BYTE*>(pvBuf), cbBuf)) {
    return ERROR_WRITE_FAULT;
  }
  *pcbBytesWritten = cbBuf;
  return NO_ERROR;
}

USHORT DosClose(HFILE hf) {
  Platform& platform = CurrentPlatform();
  if (hf == 0 || hf != platform.printer_handle) {
    return ERROR_INVALID_HANDLE;
  }
  // Cleared before the close, so the handle is given up even when closing reports a write fault.
  platform.printer_handle = 0;
  return platform.host.Printer()->Close() ? NO_ERROR : ERROR_WRITE_FAULT;
}
