// The signals of a process that holds the terminal, and how the terminal is
// given back when one of them ends it.
//
// The ending signals (Ctrl-C, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2 and
// SIGALRM) and the presenter's (SIGWINCH, SIGTSTP, SIGCONT) are blocked in
// every thread and read from descriptors. A guard thread of its own reads the
// ending ones, so that a presenter stuck in a write to a terminal that takes
// no output never keeps them waiting: it has the presenter end the process,
// and when that does not happen within 300 ms it restores the terminal's modes
// itself, discards the output the terminal has not taken and sends its reset
// as far as the terminal takes it within 200 ms. A fault (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT) gives the terminal back in the same way before the
// process ends; neither ever waits longer for the terminal.
#pragma once

#include <signal.h>

#include <atomic>
#include <string>
#include <string_view>
#include <thread>

class TerminalSignals {
 public:
  TerminalSignals() = default;
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;

  /// Keeps the terminal's modes as the shell left them, blocks the ending
  /// and the presenter's signals in this thread (and so in the threads it
  /// starts) and opens the descriptors they are read from. False with a
  /// one-line reason when a descriptor cannot be had; the mask and the
  /// descriptors are then as they were.
  bool Watch(std::string& error);

  /// Closes the descriptors and unblocks the signals again; for a start that
  /// failed after Watch. Safe to call when not watching.
  void StopWatching();

  /// Arms the fault handlers to restore the shell's modes, for a terminal
  /// whose modes are about to change, and opens a descriptor of its own on
  /// the terminal that never blocks for the guard and the handlers to send
  /// the reset through (where the terminal cannot be opened again, standard
  /// output is made non-blocking for that write). Never fails.
  void GuardModes();

  /// Has the handlers send these bytes as well once the modes are restored;
  /// after GuardModes. Never fails.
  void TakeTerminal(const std::string& reset_bytes);

  /// Tells the handlers and the guard that the terminal has been given back:
  /// they leave it alone from then on. Never fails.
  void TerminalGivenBack();

  /// Tells them so and ends the process as the signal would, from any
  /// thread; when the guard has begun to give the terminal back itself, the
  /// guard's end is waited for (its reset is then sent whole).
  [[noreturn]] void EndWithTerminalGivenBack(int signal_number);

  /// Starts the guard, which writes to the descriptor to wake the presenter
  /// when an ending signal has come. Throws std::system_error when the
  /// thread cannot be started.
  void StartGuard(int presenter_wake_fd);

  /// Wakes the guard and waits for it to return; a guard that has read a
  /// signal ends the process instead. Safe to call when it never started.
  void StopGuard();

  /// Closes the descriptors; for the end of a run, the guard stopped.
  void CloseDescriptors();

  /// The ending signal the guard has read, for the presenter to end by; 0
  /// while there is none.
  int EndingSignal() const { return ending_signal_.load(); }

  /// The descriptor that becomes readable when a presenter's signal waits.
  int PresenterSignalDescriptor() const { return presenter_signal_fd_; }

  /// Takes one waiting presenter's signal; false when none waits.
  bool ReadPresenterSignal(int& signal_number);

 private:
  void RunGuard();

  int presenter_signal_fd_ = -1;
  int ending_signal_fd_ = -1;
  int guard_wake_fd_ = -1;
  // The presenter's wake, written when an ending signal has come.
  int presenter_wake_fd_ = -1;
  bool watching_ = false;
  sigset_t previous_mask_{};
  std::thread guard_;
  std::atomic<int> ending_signal_{0};
};

/// Adds one to an event descriptor, waking whoever polls it; never fails
/// (a counter too full to take it is one that wakes already).
void WakeEventDescriptor(int fd);

/// Ends the process as the signal would, from any thread, the ending note
/// written first.
[[noreturn]] void RaiseEndingSignal(int signal_number);

/// Keeps the line to be written to standard error when the process ends with
/// the terminal given back (DosExit or an ending signal; never after a fault),
/// or none when empty. Copied into a fixed buffer, cut to 512 bytes with its
/// last byte a line feed. From one thread at a time; never fails.
void SetEndingNote(std::string_view line);

/// Writes the kept line, once in the life of the process, as far as standard
/// error takes it within 200 ms. Only write and fcntl: any thread may call it
/// while the others are stopped anywhere. Nothing when no line is kept.
void WriteEndingNote();

/// Stops the process as Ctrl-Z would (a process group without a shell goes
/// on at once) and returns when it goes on, the SIGCONT that ended the stop
/// answered. The terminal must have been given back for the stop.
void StopForSuspension();
