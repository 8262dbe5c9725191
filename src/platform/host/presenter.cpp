#include "platform/host/presenter.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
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
constexpr BYTE kEscCharacter = 0x1B;
// Reads that find the terminal readable but give nothing: it has gone.
constexpr int kEmptyReadsOfAGoneTerminal = 50;

// The number of bytes waiting to be read on a descriptor; 0 when unknown.
int BytesWaiting(int fd) {
  int count = 0;
  return ioctl(fd, FIONREAD, &count) == 0 && count > 0 ? count : 0;
}

}  // namespace

bool Presenter::Open(std::string& error) {
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) {
    error = std::string("dirview: cannot watch the terminal: ") + std::strerror(errno);
    return false;
  }
  if (!terminal_.Open(error)) {
    Close();
    return false;
  }
  return true;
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
  terminal_.Close();
  if (wake_fd_ >= 0) {
    close(wake_fd_);
    wake_fd_ = -1;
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
  std::unique_lock lock(mutex_);
  // A frame not yet shown goes out now; the presenter is woken once the
  // lock is let go, so that it does not wake only to wait for it.
  if (generation_ != shown_generation_) {
    flush_requested_ = true;
    lock.unlock();
    Wake();
    lock.lock();
  }
  keys_ready_.wait(lock, [&] { return !keys_.empty() || ended_; });
  if (keys_.empty()) {
    return false;
  }
  key = keys_.front();
  keys_.pop_front();
  return true;
}

void Presenter::ShowBefore(Clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  const std::uint64_t wanted = generation_;
  flush_requested_ = true;
  // Woken once the lock is let go, as for a key.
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
  // Nothing is drawn before the program's first frame.
  bool redraw = false;
  for (;;) {
    if (const int signal_number = signals_.EndingSignal(); signal_number != 0) {
      EndBySignal(signal_number);
    }
    const Work work = TakeWork(redraw);
    if (work.frame) {
      ShowFrame(*work.frame, work.frame_generation);
      redraw = false;
    }
    for (int i = 0; i < work.bells; ++i) {
      terminal_.Bell();
    }
    if (work.stop) {
      terminal_.Close();
      return;
    }

    std::array<pollfd, 3> watched = {{
        {signals_.PresenterSignalDescriptor(), POLLIN, 0},
        {wake_fd_, POLLIN, 0},
        {terminal_.InputDescriptor(), POLLIN, 0},
    }};
    if (poll(watched.data(), watched.size(), work.timeout_ms) < 0) {
      if (errno == EINTR) {
        continue;
      }
      EndPresenter();
      return;
    }
    if ((watched[0].revents & POLLIN) != 0 && HandleSignals()) {
      redraw = true;
    }
    if ((watched[1].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t got = read(wake_fd_, &count, sizeof count);
    }
    ReadInput(watched[2].revents);
  }
}

// Takes what is to be done now: the frame when it is due (or a redraw is
// wanted and the program has given one), the bells, the stop.
Presenter::Work Presenter::TakeWork(bool redraw) {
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
  const bool due = changed && (flush_requested_ || work.stop || work.bells > 0 ||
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
      if (keys_.size() < kKeyQueueLength || key.character == kEscCharacter) {
        keys_.push_back(key);
      } else {
        ++dropped;
      }
    }
  }
  // Told after the lock is let go, so that the program's thread does not
  // wake only to wait for it.
  keys_ready_.notify_all();
  // Nothing is lost without a word: each key dropped rings the bell once.
  for (int i = 0; i < dropped; ++i) {
    terminal_.Bell();
  }
}

// Gives the terminal back when the presenter cannot go on; the program is
// told from then on that it has ended, and never waits for a frame. Returns
// when the presenter is asked to stop.
void Presenter::EndPresenter() {
  terminal_.Close();
  signals_.TerminalGivenBack();
  std::unique_lock lock(mutex_);
  ended_ = true;
  keys_ready_.notify_all();
  frame_shown_.notify_all();
  stop_wanted_.wait(lock, [&] { return stop_requested_; });
}

// Gives the terminal back and ends the process as the signal would.
void Presenter::EndBySignal(int signal_number) {
  terminal_.Close();
  signals_.EndWithTerminalGivenBack(signal_number);
}

void Presenter::Wake() const {
  WakeEventDescriptor(wake_fd_);
}
