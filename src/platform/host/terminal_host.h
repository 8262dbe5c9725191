// The real host: the terminal, the local clock, sleep, the bell and the
// system's printer, wired together.
//
// The screen is shown by the presenter (presenter.h), the only thread that
// drives the terminal; the signals that stop or end the process while it
// holds the terminal are watched by terminal_signals.h. The screen's output
// has no flow control: Ctrl-S and Ctrl-Q are keys.
#pragma once

#include <memory>
#include <string>

#include "platform/host_interface.h"

class TerminalHost : public Host {
 public:
  TerminalHost();
  ~TerminalHost() override;
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  /// Starts the presenter, which takes over the terminal on standard input
  /// and output and starts the signals' guard while the program starts. False
  /// with a one-line reason when the presenter cannot be started. A terminal
  /// that cannot be used ends the process later with one line on standard
  /// error and status 1, before anything is drawn or rung; it is left as it
  /// was.
  bool Start(std::string& error);

  /// Waits for a key, the screen shown first. Keys typed while the program is
  /// busy wait in a queue of 64; a key that finds it full is dropped with a
  /// bell, but Esc is always queued. Esc when there is no terminal to read.
  void ReadKey(KBDKEYINFO& key) override;
  /// The local date and time.
  void ReadClock(DATETIME& now) override;
  /// Shows the screen, then waits; the terminal is still redrawn on a resize.
  void Sleep(ULONG pause_ms) override;
  /// Rings the terminal's bell (tone and length cannot be had on a terminal).
  void Beep(USHORT frequency_hz, USHORT length_ms) override;
  /// Takes a copy of the screen for the presenter.
  void ScreenChanged(const ScreenCells& screen) override;
  /// The system's printer.
  PrinterDevice* Printer() override;
  /// Gives the terminal back, writes the ending note (why the last printout
  /// was not printed) and ends the process with the result code.
  [[noreturn]] void Exit(USHORT result_code) override;

 private:
  struct State;
  void Stop();
  std::unique_ptr<State> state_;
};
