/*
 * Passes the program's calls for screen, keys, sound and sleep to a presenter thread, and answers
 * those for time and printing directly. Start sets up the signal watch, then the guard and
 * presenter threads; Stop joins both before it closes the descriptors they use. Unless started,
 * screens and beeps are dropped, a key read gives Esc and a sleep merely waits.
 */
#include "platform/host/terminal_host.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <system_error>
#include <thread>

#include "platform/host/presenter.h"
#include "platform/host/system_printer.h"
#include "platform/host/terminal_signals.h"

// The presenter keeps a reference to the signals, so they are declared first and destroyed last.
struct TerminalHost::State {
  TerminalSignals signals;
  Presenter presenter{signals};
  bool started = false;
};

TerminalHost::TerminalHost() : state_(std::make_unique<State>()) {}

TerminalHost::~TerminalHost() {
  Stop();
}

bool TerminalHost::Start(std::string& error) {
  State& s = *state_;
  if (s.started) {
    return true;
  }
  if (!s.signals.Watch(error)) {
    return false;
  }
  // The presenter takes the terminal over while the program starts; its
  // threads start before the program's, which may take what is left.
  if (s.presenter.Open(error)) {
    try {
      s.signals.StartGuard(s.presenter.WakeDescriptor());
      s.presenter.Start();
      s.started = true;
      return true;
    } catch (const std::system_error& failure) {
      // When the presenter's thread fails to start, the guard already runs and may write to the
      // wake: it is joined before Close.
      s.signals.StopGuard();
      s.presenter.Close();
      error = std::string("dirview: cannot start the screen thread: ") + failure.what();
    }
  }
  s.signals.StopWatching();
  return false;
}

void TerminalHost::Stop() {
  State& s = *state_;
  if (!s.started) {
    return;
  }
  // The guard is still running during this join, so an ending signal can end a stop held up by the
  // terminal.
  s.presenter.Stop();
  s.signals.StopGuard();
  s.started = false;
  s.signals.TerminalGivenBack();
  s.presenter.Close();
  s.signals.CloseDescriptors();
}

void TerminalHost::ScreenChanged(const ScreenCells& screen) {
  State& s = *state_;
  if (s.started) {
    s.presenter.PostFrame(screen);
  }
}

void TerminalHost::ReadKey(KBDKEYINFO& key) {
  State& s = *state_;
  PcKey typed;
  if (s.started && s.presenter.TakeKey(typed)) {
    key.chChar = typed.character;
    key.chScan = typed.scan;
    return;
  }
  // No terminal to read: the program is told Esc, and leaves.
  key.chChar = kEscKey.character;
  key.chScan = kEscKey.scan;
}

void TerminalHost::ReadClock(DATETIME& now) {
  timespec time_now{};
  clock_gettime(CLOCK_REALTIME, &time_now);
  tm local{};
  localtime_r(&time_now.tv_sec, &local);
  now.hours = static_cast<BYTE>(local.tm_hour);
  now.minutes = static_cast<BYTE>(local.tm_min);
  // A leap second shows as the last ordinary one.
  now.seconds = static_cast<BYTE>(std::min(local.tm_sec, 59));
  // Cut, not rounded: 987,654,321 ns gives 98.
  now.hundredths = static_cast<BYTE>(time_now.tv_nsec / 10'000'000);
  now.day = static_cast<BYTE>(local.tm_mday);
  now.month = static_cast<BYTE>(local.tm_mon + 1);
  now.year = static_cast<USHORT>(local.tm_year + 1900);
  // Minutes west of Greenwich.
  now.timezone = static_cast<SHORT>(-local.tm_gmtoff / 60);
  now.weekday = static_cast<BYTE>(local.tm_wday);
}

void TerminalHost::Sleep(ULONG pause_ms) {
  State& s = *state_;
  // Fixed before the screen is shown, so that drawing counts towards the pause: 30 ms of it in 100
  // leaves 70.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(pause_ms);
  if (s.started) {
    s.presenter.ShowBefore(deadline);
  }
  std::this_thread::sleep_until(deadline);
}

void TerminalHost::Beep(USHORT /*frequency_hz*/, USHORT /*length_ms*/) {
  State& s = *state_;
  if (s.started) {
    s.presenter.RingBell();
  }
}

PrinterDevice* TerminalHost::Printer() {
  return SystemPrinter();
}

void TerminalHost::Exit(USHORT result_code) {
  Stop();
  // Written after Stop, once curses no longer holds the screen.
  WriteEndingNote();
  std::exit(result_code);
}
