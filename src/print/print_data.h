// The printer's open block, kept between printouts.
#pragma once

#include <array>

#include "platform/os2types.h"

/// The arguments and results of opening the printer and the count written.
struct PrinterOpenBlock {
  std::array<CHAR, 5> DeviceName = {'L', 'P', 'T', '1', '\0'};
  HFILE Handle = 0xFFFF;
  USHORT ActionTaken = 0;
  ULONG InitialSize = 0;
  USHORT Attribute = 0x0020;
  /// Open the device if it exists, create it if not.
  USHORT OpenFlag = 0x0011;
  /// Write only, deny none, not inherited by child processes.
  USHORT OpenMode = 0x00C1;
  ULONG Reserved = 0;
  USHORT BytesWritten = 0;
};

struct PrintData {
  PrinterOpenBlock OpenBlock;
};
