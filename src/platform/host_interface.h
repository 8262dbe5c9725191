// The host interface: what the platform services ask of the machine and that a
// test must control. The real host reads the terminal, the clock and the
// spooler; the test host plays scripted keys and records what happened. The
// file systems' facts are the platform's own (volume_probe.h).
#pragma once

#include "platform/os2types.h"

struct ScreenCells;

/// A byte sink that takes one printout at a time. It says only whether each
/// step worked; the printer services give the result codes.
class PrinterDevice {
 public:
  virtual ~PrinterDevice() = default;
  /// Starts a printout; false when it cannot be started.
  virtual bool Open() = 0;
  /// Sends bytes of the open printout; false when they were not taken.
  virtual bool Write(const BYTE* bytes, USHORT count) = 0;
  /// Finishes the printout; false when it was lost.
  virtual bool Close() = 0;
};

class Host {
 public:
  virtual ~Host() = default;

  /// Waits for one key and fills its character and scan code. The screen has
  /// been brought up to date first.
  virtual void ReadKey(KBDKEYINFO& key) = 0;

  /// The local date and time.
  virtual void ReadClock(DATETIME& now) = 0;

  /// Waits the given time, the screen brought up to date first.
  virtual void Sleep(ULONG pause_ms) = 0;

  /// Sounds the bell.
  virtual void Beep(USHORT frequency_hz, USHORT length_ms) = 0;

  /// Tells the host that screen cells or the cursor changed, and hands it the
  /// screen as it now is.
  virtual void ScreenChanged(const ScreenCells& /*screen*/) {}

  /// The printer behind "LPT1", or nullptr when there is none.
  virtual PrinterDevice* Printer() = 0;

  /// Gives the terminal back and ends the process with the result code.
  [[noreturn]] virtual void Exit(USHORT result_code) = 0;
};
