// The printer's open block, kept between printouts, and the printout's texts.
#pragma once

#include <array>
#include <cstddef>

#include "platform/doscalls.h"
#include "platform/os2types.h"

/// The printer's device name, zero-terminated.
inline constexpr std::size_t kDeviceNameSize = 5;

/// The arguments and results of opening the printer and the count written.
struct PrinterOpenBlock {
  std::array<CHAR, kDeviceNameSize> DeviceName = {'L', 'P', 'T', '1', '\0'};
  HFILE Handle = 0xFFFF;
  USHORT ActionTaken = 0;
  ULONG InitialSize = 0;
  USHORT Attribute = 0x0020;
  /// Open the device if it exists, create it if not.
  USHORT OpenFlag = FILE_CREATE | FILE_OPEN;
  /// Write only, deny none, not inherited by child processes.
  USHORT OpenMode = 0x00C1;
  ULONG Reserved = 0;
  USHORT BytesWritten = 0;

  bool operator==(const PrinterOpenBlock&) const = default;
};

/// The line end of the printout.
inline constexpr std::array<CHAR, 2> kLineEnd = {'\r', '\n'};

/// Status texts: the printout under way, and the two printer errors, shown
/// from kPrinterMessageColumn.
inline constexpr char kPrintingMessage[] = "PRINTING !";
inline constexpr char kOpenErrorMessage[] = " OPEN ERROR ON LPT1 - PRINT TERMINATED !";
inline constexpr char kWriteErrorMessage[] = " WRITE ERROR ON LPT1 - PRINT TERMINATED !";
inline constexpr USHORT kPrinterMessageColumn = 18;

/// The tone and the pause after a printer error.
inline constexpr USHORT kPrinterErrorTone_hz = 1500;
inline constexpr USHORT kPrinterErrorTone_ms = 300;
inline constexpr ULONG kPrinterErrorPause_ms = 4000;

struct PrintData {
  PrinterOpenBlock OpenBlock;
};
