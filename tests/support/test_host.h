// The test host: scripted keys, a fixed clock, and records of beeps, sleeps
// and the process exit; it is the platform's volume probe as well, with fixed
// or failing volume facts. It never blocks: a key asked for beyond the script
// throws KeysExhausted, and DosExit throws ProcessExit.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host_interface.h"
#include "platform/platform.h"
#include "platform/volume_probe.h"

/// Thrown when the program asks for a key the script does not have.
struct KeysExhausted {};

/// Thrown where the real host would end the process.
struct ProcessExit {
  USHORT result_code;
};

/// A printer that keeps what it is sent and can be told to fail.
class RecordingPrinter : public PrinterDevice {
 public:
  bool Open() override;
  bool Write(const BYTE* bytes, USHORT count) override;
  bool Close() override;

  /// Every write, one string each, and the opens and closes seen.
  std::vector<std::string> writes;
  int opens = 0;
  int closes = 0;
  /// Failure switches: refuse the open; fail the write with this index (0-based).
  bool refuse_open = false;
  int fail_write_index = -1;
};

/// Give it to the platform as its volume probe too (Platform{host, host}) for
/// the volume fields to count.
class TestHost : public Host, public VolumeProbe {
 public:
  TestHost();

  void ReadKey(KBDKEYINFO& key) override;
  void ReadClock(DATETIME& now) override;
  void Sleep(ULONG pause_ms) override;
  void Beep(USHORT frequency_hz, USHORT length_ms) override;
  PrinterDevice* Printer() override;
  [[noreturn]] void Exit(USHORT result_code) override;
  bool ProbeVolume(const std::string& host_directory, VolumeFacts& facts) override;
  void ScreenChanged(const ScreenCells& screen) override;

  /// Appends a key (character code, scan code) to the script.
  void PushKey(BYTE character, BYTE scan);
  void PushKey(const KBDKEYINFO& key) { PushKey(key.chChar, key.chScan); }
  /// Appends keys by name, in the text form the end-to-end tests type them
  /// ("PgDn F9 Esc", see key_script.h), with the codes the terminal layer
  /// gives them. False, and nothing appended, when a name is unknown or its
  /// key has no codes.
  bool PushKeys(std::string_view script);

  std::deque<std::pair<BYTE, BYTE>> keys;
  /// Called with the number of keys handed out so far, before each key is
  /// taken from the script: lets a test act between keys.
  std::function<void(std::size_t)> before_key;
  std::size_t keys_read = 0;
  /// The clock; 2003-07-09 14:05:30 unless a test sets another.
  DATETIME clock{};
  /// Every beep (Hz, ms) and sleep (ms), in order.
  std::vector<std::pair<USHORT, USHORT>> beeps;
  std::vector<ULONG> sleeps;
  /// Fixed volume facts for every directory; the real ones when unset.
  std::optional<VolumeFacts> volume;
  /// Makes every volume query fail.
  bool volume_fails = false;
  /// The volume probes asked of this host.
  int volume_probes = 0;
  /// Set to keep shown_screens: the screen as it was each time the host was
  /// asked to bring it up to date (each key asked for, each sleep), in order.
  bool record_shown_screens = false;
  std::vector<ScreenCells> shown_screens;
  /// The printer; a test may point it at another device or at nothing.
  RecordingPrinter recording_printer;
  PrinterDevice* printer = &recording_printer;

 private:
  void RecordShownScreen();
  // The latest screen handed over, kept only while shown screens are recorded.
  ScreenCells screen_{};
};
