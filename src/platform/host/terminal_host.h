// The real host: the terminal, the local clock, sleep, the bell, the system's
// printer and the file systems' facts.
//
// The screen is shown by a presenter thread, the only one that drives the
// terminal. The program's thread copies the cells into a shared frame after
// every change and goes on; the presenter draws a frame at most 10 ms after
// its first change, or at once when the program waits for a key or sleeps.
// Nothing is sent before the program's first frame, and each frame goes to
// the terminal in one write where curses allows it. The presenter also reads
// the keys into a queue, follows resizes and ends the process, the terminal
// given back, when the terminal goes away. Should it fail to watch the
// terminal, it gives the terminal back and the program reads Esc from then on.
// A guard thread ends the process on Ctrl-C, SIGTERM, SIGHUP, SIGQUIT,
// SIGUSR1, SIGUSR2 and SIGALRM: the presenter gives the terminal back, or,
// when it cannot within 300 ms (a terminal that takes no output holds it in a
// write), the guard restores the terminal's modes and sends its reset as far
// as the terminal takes it within 200 ms. The screen's output has no flow
// control: Ctrl-S and Ctrl-Q are keys.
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

  /// Takes over the terminal on standard input and output and starts the
  /// presenter. False with a one-line reason when the terminal cannot be
  /// used; it is then left as it was.
  bool Start(std::string& error);

  /// Waits for a key, the screen shown first. Keys typed while the program is
  /// busy wait in a queue of 64. Esc when there is no terminal to read.
  void ReadKey(KBDKEYINFO& key) override;
  /// The local date and time.
  void ReadClock(DATETIME& now) override;
  /// Shows the screen, then waits; the terminal is still redrawn on a resize.
  void Sleep(ULONG pause_ms) override;
  /// Rings the terminal's bell (tone and length cannot be had on a terminal).
  void Beep(USHORT frequency_hz, USHORT length_ms) override;
  /// Takes a copy of the screen for the presenter.
  void ScreenChanged(const ScreenCells& screen) override;
  /// The facts of the Linux file system holding the directory.
  bool QueryVolume(const std::string& host_directory, VolumeFacts& facts) override;
  /// The system's printer.
  PrinterDevice* Printer() override;
  /// Gives the terminal back and ends the process with the result code.
  [[noreturn]] void Exit(USHORT result_code) override;

 private:
  struct State;
  void RunPresenter();
  void Stop();
  std::unique_ptr<State> state_;
};
