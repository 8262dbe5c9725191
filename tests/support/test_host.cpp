/*
 * Stands in for keyboard, clock, speaker, printer and volume with plain fields that a test sets
 * beforehand and reads afterwards. Key scripts become character and scan pairs in a queue, which
 * ReadKey empties from the front. Running out of keys and exiting both leave by exception, so
 * control returns to the test.
 */
#include "support/test_host.h"

#include <array>
#include <utility>
#include <vector>

#include "platform/posix/volume_posix.h"
#include "platform/terminal/key_map.h"
#include "support/key_script.h"

namespace {

// The platform's name of each named key a script may use; Enter and Esc are
// characters to the terminal layer.
constexpr std::pair<std::string_view, KeyName> kScriptNamedKeys[] = {
    {"PgUp", KeyName::kPageUp},   {"PgDn", KeyName::kPageDown}, {"Home", KeyName::kHome},
    {"End", KeyName::kEnd},       {"Up", KeyName::kUp},         {"Down", KeyName::kDown},
    {"Left", KeyName::kLeft},     {"Right", KeyName::kRight},   {"Insert", KeyName::kInsert},
    {"Delete", KeyName::kDelete}, {"Tab", KeyName::kTab},       {"Backspace", KeyName::kBackspace},
};

// The codes the terminal layer gives a scripted key; false when it gives none.
bool CodesOf(const ScriptedKey& key, PcKey& codes) {
  // At most one modifier is accepted, so the choice below never has to rank them.
  if (int{key.shift} + int{key.ctrl} + int{key.alt} > 1) {
    return false;
  }
  const KeyModifier modifier = key.shift  ? KeyModifier::kShift
                               : key.ctrl ? KeyModifier::kCtrl
                               : key.alt  ? KeyModifier::kAlt
                                          : KeyModifier::kNone;
  if (key.function != 0) {
    // Counts on from kF1, so F5 is kF1 + 4; this needs the function keys to be consecutive in
    // KeyName.
    return MapNamedKey(static_cast<KeyName>(static_cast<int>(KeyName::kF1) + key.function - 1),
                       modifier, codes);
  }
  char32_t character = key.character;
  if (key.name == "Enter") {
    character = U'\r';
  } else if (key.name == "Esc") {
    character = U'\x1B';
  } else if (!key.name.empty()) {
    for (const auto& [name, named] : kScriptNamedKeys) {
      if (name == key.name) {
        return MapNamedKey(named, modifier, codes);
      }
    }
    return false;
  }
  if (key.alt) {
    return MapAltCharacter(character, codes);
  }
  // Shift reaches here only with a character, Enter or Esc, and has no codes; a capital is
  // scripted as the letter itself.
  if (key.shift) {
    return false;
  }
  if (key.ctrl) {
    if (character < U'a' || character > U'z') {
      return false;
    }
    // Keeps the low five bits: 'c' (0x63) becomes 0x03, and a to z give 1 to 26.
    character &= 0x1F;
  }
  return MapTypedCharacter(character, codes);
}

}  // namespace

bool RecordingPrinter::Open() {
  ++opens;
  return !refuse_open;
}

bool RecordingPrinter::Write(const BYTE* bytes, USHORT count) {
  // A failed write is not stored, so the index would match again on a retry. Resetting it makes
  // the failure happen once: with 2, the third write fails and its retry becomes writes[2].
  if (static_cast<int>(writes.size()) == fail_write_index) {
    fail_write_index = -1;
    return false;
  }
  writes.emplace_back(reinterpret_cast<const char*>(bytes), count);
  return true;
}

bool RecordingPrinter::Close() {
  ++closes;
  return true;
}

TestHost::TestHost() {
  clock.year = 2003;
  clock.month = 7;
  clock.day = 9;
  clock.hours = 14;
  clock.minutes = 5;
  clock.seconds = 30;
}

void TestHost::ScreenChanged(const ScreenCells& screen) {
  if (record_shown_screens) {
    screen_ = screen;
  }
}

void TestHost::RecordShownScreen() {
  if (record_shown_screens) {
    shown_screens.push_back(screen_);
  }
}

void TestHost::ReadKey(KBDKEYINFO& key) {
  // Recorded before the empty check, so the final screen is kept even when the script runs out.
  RecordShownScreen();
  if (before_key) {
    before_key(keys_read);
  }
  // Tested after before_key, which may therefore still push the key about to be read.
  if (keys.empty()) {
    throw KeysExhausted{};
  }
  key.chChar = keys.front().first;
  key.chScan = keys.front().second;
  keys.pop_front();
  ++keys_read;
}

void TestHost::ReadClock(DATETIME& now) {
  now = clock;
}

void TestHost::Sleep(ULONG pause_ms) {
  RecordShownScreen();
  sleeps.push_back(pause_ms);
}

void TestHost::Beep(USHORT frequency_hz, USHORT length_ms) {
  beeps.emplace_back(frequency_hz, length_ms);
}

bool TestHost::ProbeVolume(const std::string& host_directory, VolumeFacts& facts) {
  ++volume_probes;
  // Failure wins over fixed facts, and the probe has already been counted.
  if (volume_fails) {
    return false;
  }
  if (volume) {
    facts = *volume;
    return true;
  }
  return ReadHostVolumeFacts(host_directory, facts);
}

PrinterDevice* TestHost::Printer() {
  return printer;
}

void TestHost::Exit(USHORT result_code) {
  throw ProcessExit{result_code};
}

void TestHost::PushKey(BYTE character, BYTE scan) {
  keys.emplace_back(character, scan);
}

bool TestHost::PushKeys(std::string_view script) {
  std::vector<PcKey> codes;
  // The whole script is converted before the first key is queued, so a bad name leaves the queue
  // untouched.
  if (!ConvertKeyScript(script, CodesOf, codes)) {
    return false;
  }
  for (const PcKey& key : codes) {
    PushKey(key.character, key.scan);
  }
  return true;
}
