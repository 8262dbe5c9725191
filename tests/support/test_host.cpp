#include "support/test_host.h"

#include "platform/volume_posix.h"

bool RecordingPrinter::Open() {
  ++opens;
  return !refuse_open;
}

bool RecordingPrinter::Write(const BYTE* bytes, USHORT count) {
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

void TestHost::ReadKey(KBDKEYINFO& key) {
  if (before_key) {
    before_key(keys_read);
  }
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
  sleeps.push_back(pause_ms);
}

void TestHost::Beep(USHORT frequency_hz, USHORT length_ms) {
  beeps.emplace_back(frequency_hz, length_ms);
}

bool TestHost::QueryVolume(const std::string& host_directory, VolumeFacts& facts) {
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
