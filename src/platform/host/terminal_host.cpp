#include "platform/host/terminal_host.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/host/curses_terminal.h"
#include "platform/host/system_printer.h"
#include "platform/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long the presenter gathers changes before it draws them.
constexpr std::chrono::milliseconds kGatherTime{10};
// How long a sleep waits for the screen to be drawn before it starts.
constexpr std::chrono::milliseconds kLongestFlushWait{200};
constexpr std::size_t kKeyQueueLength = 64;
// Reads that find the terminal readable but give nothing: it has gone.
constexpr int kEmptyReadsOfAGoneTerminal = 50;

// The signals the presenter handles; they are blocked in every thread and
// read from a signalfd. Those that would end the process as they come (a
// user's kill -USR1 or an alarm among them) end it with the terminal given
// back.
constexpr std::array<int, 10> kHandledSignals = {SIGINT,  SIGTERM, SIGHUP,   SIGQUIT, SIGUSR1,
                                                 SIGUSR2, SIGALRM, SIGWINCH, SIGTSTP, SIGCONT};
// The signals of a fault, after which the terminal is given back as well as a
// signal handler can.
constexpr std::array<int, 5> kFaultSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// What a fault handler needs to give the terminal back without curses.
constexpr std::size_t kResetBytesLimit = 256;
volatile std::sig_atomic_t terminal_taken = 0;
char reset_bytes[kResetBytesLimit];
std::size_t reset_length = 0;
termios shell_modes{};

void GiveTerminalBackAfterFault(int signal_number) {
  if (terminal_taken != 0) {
    [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, reset_bytes, reset_length);
    tcsetattr(STDIN_FILENO, TCSANOW, &shell_modes);
  }
  // The handler was reset to the default on entry: this ends the process.
  raise(signal_number);
}

void ArmFaultHandlers(const std::string& bytes) {
  reset_length = std::min(bytes.size(), kResetBytesLimit);
  std::memcpy(reset_bytes, bytes.data(), reset_length);
  struct sigaction action {};
  action.sa_handler = GiveTerminalBackAfterFault;
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int signal_number : kFaultSignals) {
    sigaction(signal_number, &action, nullptr);
  }
  terminal_taken = 1;
}

// The number of bytes waiting to be read on a descriptor; 0 when unknown.
int BytesWaiting(int fd) {
  int count = 0;
  return ioctl(fd, FIONREAD, &count) == 0 && count > 0 ? count : 0;
}

sigset_t HandledSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : kHandledSignals) {
    sigaddset(&set, signal_number);
  }
  return set;
}

}  // namespace

struct TerminalHost::State {
  CursesTerminal terminal;
  bool started = false;
  int signal_fd = -1;
  int wake_fd = -1;
  sigset_t previous_mask{};
  std::thread presenter;

  // Shared between the program's thread and the presenter.
  std::mutex mutex;
  std::condition_variable keys_ready;
  std::condition_variable frame_shown;
  ScreenCells frame;
  std::uint64_t generation = 0;
  std::uint64_t shown_generation = 0;
  bool wake_pending = false;
  bool flush_requested = false;
  bool stop_requested = false;
  int bells = 0;
  std::deque<PcKey> keys;

  // The presenter's own.
  std::optional<Clock::time_point> changed_since;
  int empty_reads = 0;

  void Wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wake_fd, &one, sizeof one);
  }

  void CloseDescriptors() {
    if (signal_fd >= 0) {
      close(signal_fd);
      signal_fd = -1;
    }
    if (wake_fd >= 0) {
      close(wake_fd);
      wake_fd = -1;
    }
  }

  // Gives the terminal back and ends the process as the signal would.
  [[noreturn]] void EndBySignal(int signal_number) {
    terminal.Close();
    terminal_taken = 0;
    std::signal(signal_number, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);
  }

  // Stops the process for Ctrl-Z with the terminal given back, and takes the
  // terminal again when it goes on.
  void SuspendProcess() {
    terminal.Suspend();
    std::signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);  // a process group without a shell ignores it
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    terminal.Resume();
  }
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
  tcgetattr(STDIN_FILENO, &shell_modes);
  const sigset_t handled = HandledSignalSet();
  pthread_sigmask(SIG_BLOCK, &handled, &s.previous_mask);
  s.signal_fd = signalfd(-1, &handled, SFD_CLOEXEC | SFD_NONBLOCK);
  s.wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (s.signal_fd < 0 || s.wake_fd < 0) {
    error = std::string("dirview: cannot watch the terminal: ") + std::strerror(errno);
  } else if (s.terminal.Open(error)) {
    ArmFaultHandlers(s.terminal.ResetBytes());
    try {
      s.presenter = std::thread(&TerminalHost::RunPresenter, this);
      s.started = true;
      return true;
    } catch (const std::system_error& failure) {
      s.terminal.Close();
      terminal_taken = 0;
      error = std::string("dirview: cannot start the screen thread: ") + failure.what();
    }
  }
  s.CloseDescriptors();
  pthread_sigmask(SIG_SETMASK, &s.previous_mask, nullptr);
  return false;
}

void TerminalHost::Stop() {
  State& s = *state_;
  if (!s.started) {
    return;
  }
  {
    std::lock_guard lock(s.mutex);
    s.stop_requested = true;
  }
  s.Wake();
  s.presenter.join();
  s.started = false;
  terminal_taken = 0;
  s.CloseDescriptors();
}

void TerminalHost::RunPresenter() {
  State& s = *state_;
  std::vector<PcKey> keys;
  bool redraw = true;
  for (;;) {
    // Take the work: a frame to draw, bells to ring, the stop.
    std::optional<ScreenCells> frame;
    std::uint64_t frame_generation = 0;
    int bells = 0;
    bool stop = false;
    int timeout_ms = -1;
    {
      std::lock_guard lock(s.mutex);
      const auto now = Clock::now();
      const bool changed = s.generation != s.shown_generation;
      if (!changed) {
        s.changed_since.reset();
      } else if (!s.changed_since) {
        s.changed_since = now;
      }
      stop = s.stop_requested;
      bells = s.bells;
      s.bells = 0;
      const bool due = changed && (s.flush_requested || stop || bells > 0 ||
                                   now >= *s.changed_since + kGatherTime);
      if (due || redraw) {
        frame = s.frame;
        frame_generation = s.generation;
        s.wake_pending = false;
        s.changed_since.reset();
      } else if (changed) {
        const auto left = *s.changed_since + kGatherTime - now;
        timeout_ms =
            static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()) + 1;
      }
      s.flush_requested = false;
    }
    if (frame) {
      s.terminal.Paint(*frame);
      redraw = false;
      std::lock_guard lock(s.mutex);
      s.shown_generation = frame_generation;
      s.frame_shown.notify_all();
    }
    for (int i = 0; i < bells; ++i) {
      s.terminal.Bell();
    }
    if (stop) {
      s.terminal.Close();
      return;
    }

    std::array<pollfd, 3> watched = {{
        {s.signal_fd, POLLIN, 0},
        {s.wake_fd, POLLIN, 0},
        {s.terminal.InputDescriptor(), POLLIN, 0},
    }};
    if (poll(watched.data(), watched.size(), timeout_ms) < 0) {
      continue;
    }
    if ((watched[0].revents & POLLIN) != 0) {
      signalfd_siginfo info{};
      while (read(s.signal_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        const int signal_number = static_cast<int>(info.ssi_signo);
        if (signal_number == SIGWINCH) {
          s.terminal.Resize();
        } else if (signal_number == SIGTSTP) {
          s.SuspendProcess();
        } else if (signal_number == SIGCONT) {
          s.terminal.Resume();
        } else {
          s.EndBySignal(signal_number);
        }
        redraw = true;
      }
    }
    if ((watched[1].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t got = read(s.wake_fd, &count, sizeof count);
    }
    const short input = watched[2].revents;
    if ((input & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      s.EndBySignal(SIGHUP);
    }
    if ((input & POLLIN) != 0) {
      // Bytes that make no character (another encoding than the locale's)
      // are read and dropped without a key: the terminal has gone only when
      // it is readable and nothing is taken from it.
      const int fd = s.terminal.InputDescriptor();
      const int waiting = BytesWaiting(fd);
      keys.clear();
      if (s.terminal.ReadKeys(keys) == 0 && (waiting == 0 || BytesWaiting(fd) >= waiting)) {
        if (++s.empty_reads >= kEmptyReadsOfAGoneTerminal) {
          s.EndBySignal(SIGHUP);
        }
      } else {
        s.empty_reads = 0;
      }
      if (!keys.empty()) {
        std::lock_guard lock(s.mutex);
        for (const PcKey& key : keys) {
          if (s.keys.size() < kKeyQueueLength) {
            s.keys.push_back(key);
          }
        }
        s.keys_ready.notify_all();
      }
    }
  }
}

void TerminalHost::ScreenChanged() {
  State& s = *state_;
  if (!s.started) {
    return;
  }
  const ScreenCells& cells = CurrentPlatform().screen;
  bool wake = false;
  {
    std::lock_guard lock(s.mutex);
    s.frame = cells;
    ++s.generation;
    wake = !s.wake_pending;
    s.wake_pending = true;
  }
  if (wake) {
    s.Wake();
  }
}

void TerminalHost::ReadKey(KBDKEYINFO& key) {
  State& s = *state_;
  if (!s.started) {
    // No terminal to read: the program is told Esc, and leaves.
    key.chChar = 0x1B;
    key.chScan = 0x01;
    return;
  }
  std::unique_lock lock(s.mutex);
  s.flush_requested = true;
  s.Wake();
  s.keys_ready.wait(lock, [&] { return !s.keys.empty(); });
  key.chChar = s.keys.front().character;
  key.chScan = s.keys.front().scan;
  s.keys.pop_front();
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
  const auto deadline = Clock::now() + std::chrono::milliseconds(pause_ms);
  if (s.started) {
    std::unique_lock lock(s.mutex);
    const std::uint64_t wanted = s.generation;
    s.flush_requested = true;
    s.Wake();
    s.frame_shown.wait_until(lock, std::min(deadline, Clock::now() + kLongestFlushWait),
                             [&] { return s.shown_generation >= wanted; });
  }
  std::this_thread::sleep_until(deadline);
}

void TerminalHost::Beep(USHORT /*frequency_hz*/, USHORT /*length_ms*/) {
  State& s = *state_;
  if (!s.started) {
    return;
  }
  std::lock_guard lock(s.mutex);
  ++s.bells;
  s.Wake();
}

bool TerminalHost::QueryVolume(const std::string& host_directory, VolumeFacts& facts) {
  return ReadHostVolumeFacts(host_directory, facts);
}

PrinterDevice* TerminalHost::Printer() {
  return SystemPrinter();
}

void TerminalHost::Exit(USHORT result_code) {
  Stop();
  std::exit(result_code);
}
