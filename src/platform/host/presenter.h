// The presenter: a thread of its own that drives the terminal while the
// program computes.
//
// It takes the terminal over while the program starts; a terminal that cannot
// be driven ends the process with one line and status 1, nothing drawn. The
// program's thread hands it a copy of the screen after every change and goes
// on; the presenter draws a frame at most 10 ms after its first change, or at
// once when the program sleeps or rings the bell. Nothing is sent before the
// program's first frame. While the program waits for a key, its own thread
// drives the terminal: it draws the frame not yet shown and reads the keys
// itself, so that a key and the frame it brings cross no thread. Either reads
// the keys into a queue of 64 (a key that finds it full is dropped with a
// bell, but Esc is always queued), follows resizes and Ctrl-Z, and ends the
// process, the terminal given back, when the terminal goes away; the
// presenter does so on an ending signal. Should it fail to watch the
// terminal, it gives the terminal back and the program is told that it has
// ended.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/curses_terminal.h"
#include "platform/platform.h"
#include "platform/terminal/key_map.h"

class TerminalSignals;

class Presenter {
 public:
  /// A presenter that reads its signals from the given watch.
  explicit Presenter(TerminalSignals& signals) : signals_(signals) {}
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  /// Takes the user's locale, has curses build its capability names and opens
  /// the presenter's wakes; before any thread starts. False with a one-line
  /// reason when they cannot be had; nothing is then left open.
  bool Open(std::string& error);

  /// The descriptor that wakes the presenter when written.
  int WakeDescriptor() const { return wake_fd_; }

  /// Starts the thread, which takes over the terminal; should that fail, it
  /// says why in one line on standard error and ends the process with status
  /// 1. Throws std::system_error when the thread cannot be started; Close
  /// then closes the wakes.
  void Start();

  /// Has the thread draw what is due, give the terminal back and return, and
  /// waits for it; the wake stays open until Close. Only after Start.
  void Stop();

  /// Gives the terminal back and closes the wake: after Stop, or for a start
  /// that failed after Open. Safe to call when not open.
  void Close();

  /// Takes a copy of the screen; it is drawn when due. Never fails.
  void PostFrame(const ScreenCells& screen);

  /// Has the frame not yet shown drawn now, then waits for the next key,
  /// driving the terminal itself meanwhile. False, without a key, once the
  /// terminal has been given back.
  bool TakeKey(PcKey& key);

  /// Has the frame not yet shown drawn now and waits until it is, or the
  /// deadline has passed, or 200 ms have, whichever comes first.
  void ShowBefore(std::chrono::steady_clock::time_point deadline);

  /// Rings the bell once, the screen drawn first. Never fails.
  void RingBell();

 private:
  using Clock = std::chrono::steady_clock;

  // What the thread is to do in one round.
  struct Work {
    std::optional<ScreenCells> frame;
    std::uint64_t frame_generation = 0;
    int bells = 0;
    bool stop = false;
    // How long to wait for the next event; -1 for as long as it takes.
    int timeout_ms = -1;
  };

  void Run();
  bool OpenTerminal(std::string& error);
  bool WatchTerminal();
  bool TerminalIsMine(bool events_waiting);
  std::unique_lock<std::mutex> LockTerminalIfMine(bool events_waiting);
  Work TakeWork(bool redraw, bool flush);
  void DoWork(const Work& work, bool& redraw);
  void ShowFrame(const ScreenCells& cells, std::uint64_t cells_generation);
  bool HandleSignals();
  void ReadInput(short events);
  void GiveTerminalUp();
  void EndPresenter();
  [[noreturn]] void EndBySignal(int signal_number);
  void Wake() const;

  TerminalSignals& signals_;
  CursesTerminal terminal_;
  int wake_fd_ = -1;
  // Wakes the program's thread while it waits for a key.
  int program_wake_fd_ = -1;
  // The presenter's watch: its wake, and edges of the terminal and signals.
  int epoll_fd_ = -1;
  std::thread thread_;

  // Held by whichever thread drives the terminal (every call of terminal_)
  // and by that thread for its own state below; taken before mutex_.
  std::mutex terminal_mutex_;

  // Shared between the program's thread and the presenter.
  std::mutex mutex_;
  std::condition_variable terminal_opened_;
  std::condition_variable frame_shown_;
  std::condition_variable stop_wanted_;
  bool opened_ = false;
  // The program's thread reads the keys: the presenter leaves the terminal
  // alone until it is done.
  bool program_reads_ = false;
  // The presenter was told of keys or signals meanwhile, and is to look
  // again once the program is done.
  bool events_missed_ = false;
  bool look_again_ = false;
  ScreenCells frame_;
  std::uint64_t generation_ = 0;
  std::uint64_t shown_generation_ = 0;
  bool wake_pending_ = false;
  bool flush_requested_ = false;
  bool stop_requested_ = false;
  // The presenter has given the terminal back for good.
  bool ended_ = false;
  int bells_ = 0;
  std::deque<PcKey> keys_;

  // Of the thread that drives the terminal (terminal_mutex_).
  std::optional<Clock::time_point> changed_since_;
  int empty_reads_ = 0;
  std::vector<PcKey> keys_read_;
};
