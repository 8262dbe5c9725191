// The host interface: what the platform services ask of the machine and that a
// test must control. The real host reads the terminal, the clock and the
// spooler; the test host plays scripted keys and records what happened.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/os2types.h"

struct ScreenCells;

/// What the host knows of the file system holding a directory.
struct VolumeFacts {
  /// The label in UTF-8 (possibly empty), or nothing when none can be had.
  std::optional<std::string> label;
  /// When the file system was made, seconds since the epoch; 0 when unknown.
  std::int64_t creation_time_s = 0;
  /// Allocation figures as statvfs gives them.
  std::uint64_t fragment_size = 0;
  std::uint64_t total_fragments = 0;
  std::uint64_t available_fragments = 0;
  /// The file-system identifier.
  std::uint64_t fsid = 0;
  /// False when the allocation figures could not be read.
  bool allocation_known = false;
};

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

  /// The facts of the file system holding a host directory; false when the
  /// directory cannot be queried at all.
  virtual bool QueryVolume(const std::string& host_directory, VolumeFacts& facts) = 0;

  /// The printer behind "LPT1", or nullptr when there is none.
  virtual PrinterDevice* Printer() = 0;

  /// Gives the terminal back and ends the process with the result code.
  [[noreturn]] virtual void Exit(USHORT result_code) = 0;
};
