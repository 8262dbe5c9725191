#include "platform/host/presenter.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/host/terminal_signals.h"

namespace {

// How long the presenter gathers changes before it draws them.
constexpr std::chrono::milliseconds kGatherTime{10};
// How long a sleep waits for the screen to be drawn before it starts.
constexpr std::chrono::milliseconds kLongestFlushWait{200};
// Keys waiting for the program; a key that finds this many waiting is
// dropped, but for Esc.
constexpr std::size_t kKeyQueueLength = 64;
// Reads that find the terminal readable but give nothing: it has gone.
constexpr int kEmptyReadsOfAGoneTerminal = 50;
// The status of a start that could not have the terminal.
constexpr int kTerminalRefusedStatus = 1;

// The number of bytes waiting to be read on a descriptor; 0 when unknown.
int BytesWaiting(int fd) {
  int count = 0;
  return ioctl(fd, FIONREAD, &count) == 0 && count > 0 ? count : 0;
}

}  // namespace

bool Presenter::Open(std::string& error) {
  // The locale is read by the threads started from here on.
  CursesTerminal::TakeLocale();
  if (!CursesTerminal::PrepareCapabilityNames(error)) {
    return false;
  }
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  program_wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
  if (wake_fd_ < 0 || program_wake_fd_ < 0 || epoll_fd_ < 0 || !WatchTerminal()) {
    error = std::string("dirview: cannot watch the terminal: ") + std::strerror(errno);
    Close();
    return false;
  }
  return true;
}

// The presenter's watch: its wake as long as it is written, the terminal and
// the signals by their edges, so that it is not woken again and again by keys
// and signals the program's thread is about to read.
bool Presenter::WatchTerminal() {
  epoll_event wake{};
  wake.events = EPOLLIN;
  wake.data.fd = wake_fd_;
  epoll_event signals{};
  signals.events = EPOLLIN | EPOLLET;
  signals.data.fd = signals_.PresenterSignalDescriptor();
  epoll_event input{};
  input.events = EPOLLIN | EPOLLET;
  input.data.fd = terminal_.InputDescriptor();
  return epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, wake_fd_, &wake) == 0 &&
         epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, signals.data.fd, &signals) == 0 &&
         epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, input.data.fd, &input) == 0;
}

void Presenter::Start() {
  thread_ = std::thread(&Presenter::Run, this);
}

void Presenter::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_requested_ = true;
    stop_wanted_.notify_all();
  }
  Wake();
  thread_.join();
}

void Presenter::Close() {
  {
    std::lock_guard terminal(terminal_mutex_);
    terminal_.Close();
  }
  for (int* fd : {&wake_fd_, &program_wake_fd_, &epoll_fd_}) {
    if (*fd >= 0) {
      close(*fd);
      *fd = -1;
    }
  }
}

void Presenter::PostFrame(const ScreenCells& screen) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    frame_ = screen;
    ++generation_;
    wake = !wake_pending_;
    wake_pending_ = true;
  }
  if (wake) {
    Wake();
  }
}

bool Presenter::TakeKey(PcKey& key) {
  {
    std::unique_lock lock(mutex_);
    terminal_opened_.wait(lock, [&] { return opened_ || ended_; });
  }
  std::unique_lock terminal(terminal_mutex_);
  {
    std::lock_guard lock(mutex_);
    if (ended_) {
      return false;
    }
    program_reads_ = true;
  }
  bool redraw = false;
  bool got_key = false;
  for (;;) {
    // The frame not yet shown goes out now, from this thread.
    DoWork(TakeWork(redraw, true), redraw);
    {
      std::lock_guard lock(mutex_);
      if (!keys_.empty() || ended_) {
        got_key = !keys_.empty();
        if (got_key) {
          key = keys_.front();
          keys_.pop_front();
        }
        program_reads_ = false;
        look_again_ = events_missed_;
        events_missed_ = false;
        break;
      }
    }
    std::array<pollfd, 3> watched = {{
        {signals_.PresenterSignalDescriptor(), POLLIN, 0},
        {program_wake_fd_, POLLIN, 0},
        {terminal_.InputDescriptor(), POLLIN, 0},
    }};
    terminal.unlock();
    const int polled = poll(watched.data(), watched.size(), -1);
    terminal.lock();
    if (polled < 0) {
      if (errno == EINTR) {
        continue;
      }
      GiveTerminalUp();
      continue;
    }
    if ((watched[0].revents & POLLIN) != 0 && HandleSignals()) {
      redraw = true;
    }
    if ((watched[1].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t got = read(program_wake_fd_, &count, sizeof count);
    }
    ReadInput(watched[2].revents);
  }
  const bool look_again = look_again_;
  terminal.unlock();
  if (look_again) {
    Wake();
  }
  return got_key;
}

void Presenter::ShowBefore(Clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  const std::uint64_t wanted = generation_;
  flush_requested_ = true;
  // Woken once the lock is let go, so that it does not wake only to wait.
  lock.unlock();
  Wake();
  lock.lock();
  frame_shown_.wait_until(lock, std::min(deadline, Clock::now() + kLongestFlushWait),
                          [&] { return shown_generation_ >= wanted || ended_; });
}

void Presenter::RingBell() {
  {
    std::lock_guard lock(mutex_);
    ++bells_;
  }
  Wake();
}

void Presenter::Run() {
  std::string error;
  if (!OpenTerminal(error)) {
    // Nothing has been drawn and no mode is changed: the process ends as a
    // start that could not have the terminal.
    std::fprintf(stderr, "%s\n", error.c_str());
    _exit(kTerminalRefusedStatus);
  }
  // Nothing is drawn before the program's first frame.
  bool redraw = false;
  for (;;) {
    if (const int signal_number = signals_.EndingSignal(); signal_number != 0) {
      terminal_mutex_.lock();
      EndBySignal(signal_number);
    }
    Work work;
    {
      std::unique_lock lock(mutex_);
      if (ended_) {
        // Given up by the program's thread: nothing is left to drive.
        stop_wanted_.wait(lock, [&] { return stop_requested_; });
        return;
      }
    }
    if (const auto terminal = LockTerminalIfMine(false)) {
      work = TakeWork(redraw, false);
      DoWork(work, redraw);
      if (work.stop) {
        terminal_.Close();
        return;
      }
    }

    std::array<epoll_event, 3> events{};
    const int count = epoll_wait(epoll_fd_, events.data(), events.size(), work.timeout_ms);
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      EndPresenter();
      return;
    }
    bool signals_waiting = false;
    short input_events = 0;
    bool woken = false;
    for (int i = 0; i < count; ++i) {
      const epoll_event& event = events[static_cast<std::size_t>(i)];
      if (event.data.fd == wake_fd_) {
        std::uint64_t wakes = 0;
        [[maybe_unused]] const ssize_t got = read(wake_fd_, &wakes, sizeof wakes);
        woken = true;
      } else if (event.data.fd == signals_.PresenterSignalDescriptor()) {
        signals_waiting = true;
      } else {
        input_events = static_cast<short>(event.events);
      }
    }
    const auto terminal = LockTerminalIfMine(signals_waiting || input_events != 0);
    if (!terminal) {
      continue;
    }
    if (woken && look_again_) {
      // Events came while the program's thread read the keys: whatever it
      // left is read now.
      look_again_ = false;
      signals_waiting = true;
      if (BytesWaiting(terminal_.InputDescriptor()) > 0) {
        input_events = static_cast<short>(input_events | POLLIN);
      }
    }
    if (signals_waiting && HandleSignals()) {
      redraw = true;
    }
    ReadInput(input_events);
  }
}

// The terminal's lock, when the presenter may drive the terminal now; an
// empty lock while the program's thread reads the keys (told then of the
// events waiting). Looked at before the terminal is waited for too: while the
// program's thread reads the keys it holds the terminal, and would have to
// wake this one each time it lets go.
std::unique_lock<std::mutex> Presenter::LockTerminalIfMine(bool events_waiting) {
  if (!TerminalIsMine(events_waiting)) {
    return {};
  }
  std::unique_lock terminal(terminal_mutex_);
  if (!TerminalIsMine(events_waiting)) {
    return {};
  }
  return terminal;
}

// Takes the terminal over, the modes guarded from before they change; false
// with a one-line reason, the terminal as it was.
bool Presenter::OpenTerminal(std::string& error) {
  std::lock_guard terminal(terminal_mutex_);
  signals_.GuardModes();
  if (!terminal_.Open(error)) {
    signals_.TerminalGivenBack();
    return false;
  }
  signals_.TakeTerminal(terminal_.ResetBytes());
  std::lock_guard lock(mutex_);
  opened_ = true;
  terminal_opened_.notify_all();
  return true;
}

// Whether the presenter may drive the terminal now: not while the program's
// thread reads the keys, which is then told of events the presenter saw.
bool Presenter::TerminalIsMine(bool events_waiting) {
  std::lock_guard lock(mutex_);
  if (program_reads_) {
    events_missed_ = events_missed_ || events_waiting;
    return false;
  }
  return true;
}

// Takes what is to be done now: the frame when it is due (or a redraw is
// wanted and the program has given one; or, for `flush`, whenever one is not
// yet shown), the bells, the stop.
Presenter::Work Presenter::TakeWork(bool redraw, bool flush) {
  Work work;
  std::lock_guard lock(mutex_);
  const auto now = Clock::now();
  const bool changed = generation_ != shown_generation_;
  if (!changed) {
    changed_since_.reset();
  } else if (!changed_since_) {
    changed_since_ = now;
  }
  work.stop = stop_requested_;
  work.bells = bells_;
  bells_ = 0;
  const bool due = changed && (flush || flush_requested_ || work.stop || work.bells > 0 ||
                               now >= *changed_since_ + kGatherTime);
  if ((due || redraw) && generation_ > 0) {
    work.frame = frame_;
    work.frame_generation = generation_;
    wake_pending_ = false;
    changed_since_.reset();
  } else if (changed) {
    const auto left = *changed_since_ + kGatherTime - now;
    work.timeout_ms =
        static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()) + 1;
  }
  flush_requested_ = false;
  return work;
}

// Draws the frame and rings the bells taken.
void Presenter::DoWork(const Work& work, bool& redraw) {
  if (work.frame) {
    ShowFrame(*work.frame, work.frame_generation);
    redraw = false;
  }
  for (int i = 0; i < work.bells; ++i) {
    terminal_.Bell();
  }
}

void Presenter::ShowFrame(const ScreenCells& cells, std::uint64_t cells_generation) {
  terminal_.Paint(cells);
  std::lock_guard lock(mutex_);
  shown_generation_ = cells_generation;
  frame_shown_.notify_all();
}

// Acts on every signal waiting; true when the screen must be drawn again.
bool Presenter::HandleSignals() {
  bool redraw = false;
  int signal_number = 0;
  while (signals_.ReadPresenterSignal(signal_number)) {
    if (signal_number == SIGWINCH) {
      terminal_.Resize();
    } else if (signal_number == SIGTSTP) {
      // Stopped with the terminal given back; taken again when it goes on.
      terminal_.Suspend();
      StopForSuspension();
      terminal_.Resume();
    } else if (signal_number == SIGCONT) {
      terminal_.Resume();
    }
    redraw = true;
  }
  return redraw;
}

// Reads the keys waiting on the terminal into the queue; ends the process
// when the terminal has gone.
void Presenter::ReadInput(short events) {
  if ((events & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    EndBySignal(SIGHUP);
  }
  if ((events & POLLIN) == 0) {
    return;
  }
  // Bytes that make no character (another encoding than the locale's) are
  // read and dropped without a key: the terminal has gone only when it is
  // readable and nothing is taken from it.
  const int fd = terminal_.InputDescriptor();
  const int waiting = BytesWaiting(fd);
  keys_read_.clear();
  if (terminal_.ReadKeys(keys_read_) == 0 && (waiting == 0 || BytesWaiting(fd) >= waiting)) {
    if (++empty_reads_ >= kEmptyReadsOfAGoneTerminal) {
      EndBySignal(SIGHUP);
    }
  } else {
    empty_reads_ = 0;
  }
  if (keys_read_.empty()) {
    return;
  }
  int dropped = 0;
  {
    std::lock_guard lock(mutex_);
    for (const PcKey& key : keys_read_) {
      // Esc is kept past the queue's length, so that it always ends the
      // program once the keys before it are done.
      if (keys_.size() < kKeyQueueLength || key.character == kEscKey.character) {
        keys_.push_back(key);
      } else {
        ++dropped;
      }
    }
  }
  // Nothing is lost without a word: each key dropped rings the bell once.
  for (int i = 0; i < dropped; ++i) {
    terminal_.Bell();
  }
}

// Gives the terminal back when it can no longer be watched; the program is
// told from then on that it has ended, and never waits for a frame.
void Presenter::GiveTerminalUp() {
  terminal_.Close();
  signals_.TerminalGivenBack();
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
    terminal_opened_.notify_all();
    frame_shown_.notify_all();
  }
  WakeEventDescriptor(program_wake_fd_);
}

// The terminal given up by the presenter; returns when it is asked to stop.
void Presenter::EndPresenter() {
  {
    std::lock_guard terminal(terminal_mutex_);
    GiveTerminalUp();
  }
  std::unique_lock lock(mutex_);
  stop_wanted_.wait(lock, [&] { return stop_requested_; });
}

// Gives the terminal back and ends the process as the signal would; the
// caller holds the terminal.
void Presenter::EndBySignal(int signal_number) {
  terminal_.Close();
  signals_.EndWithTerminalGivenBack(signal_number);
}

void Presenter::Wake() const {
  WakeEventDescriptor(wake_fd_);
}
