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
#include <atomic>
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
#include "platform/volume_posix.h"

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

// What a fault handler needs to give the terminal back without curses. The
// flag is set and cleared by both threads and read by the handler.
constexpr std::size_t kResetBytesLimit = 256;
std::atomic<bool> terminal_taken{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler reads the flag");
char reset_bytes[kResetBytesLimit];
std::size_t reset_length = 0;
termios shell_modes{};

void GiveTerminalBackAfterFault(int signal_number) {
  if (terminal_taken.load()) {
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
  terminal_taken.store(true);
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

sigset_t SignalSetOf(int signal_number) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  return set;
}

// What the presenter is to do in one round.
struct PresenterWork {
  std::optional<ScreenCells> frame;
  std::uint64_t frame_generation = 0;
  int bells = 0;
  bool stop = false;
  // How long to wait for the next event; -1 for as long as it takes.
  int timeout_ms = -1;
};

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
  std::condition_variable stop_wanted;
  ScreenCells frame;
  std::uint64_t generation = 0;
  std::uint64_t shown_generation = 0;
  bool wake_pending = false;
  bool flush_requested = false;
  bool stop_requested = false;
  // The presenter has given the terminal back for good.
  bool presenter_ended = false;
  int bells = 0;
  std::deque<PcKey> keys;

  // The presenter's own.
  std::optional<Clock::time_point> changed_since;
  int empty_reads = 0;
  std::vector<PcKey> keys_read;

  // Takes what is to be done now: the frame when it is due (or a redraw is
  // wanted and the program has given one), the bells, the stop.
  PresenterWork TakeWork(bool redraw) {
    PresenterWork work;
    std::lock_guard lock(mutex);
    const auto now = Clock::now();
    const bool changed = generation != shown_generation;
    if (!changed) {
      changed_since.reset();
    } else if (!changed_since) {
      changed_since = now;
    }
    work.stop = stop_requested;
    work.bells = bells;
    bells = 0;
    const bool due = changed && (flush_requested || work.stop || work.bells > 0 ||
                                 now >= *changed_since + kGatherTime);
    if ((due || redraw) && generation > 0) {
      work.frame = frame;
      work.frame_generation = generation;
      wake_pending = false;
      changed_since.reset();
    } else if (changed) {
      const auto left = *changed_since + kGatherTime - now;
      work.timeout_ms =
          static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()) + 1;
    }
    flush_requested = false;
    return work;
  }

  void ShowFrame(const ScreenCells& cells, std::uint64_t cells_generation) {
    terminal.Paint(cells);
    std::lock_guard lock(mutex);
    shown_generation = cells_generation;
    frame_shown.notify_all();
  }

  // Acts on every signal waiting; true when the screen must be drawn again.
  bool HandleSignals() {
    bool redraw = false;
    signalfd_siginfo info{};
    while (read(signal_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      const int signal_number = static_cast<int>(info.ssi_signo);
      if (signal_number == SIGWINCH) {
        terminal.Resize();
      } else if (signal_number == SIGTSTP) {
        SuspendProcess();
      } else if (signal_number == SIGCONT) {
        terminal.Resume();
      } else {
        EndBySignal(signal_number);
      }
      redraw = true;
    }
    return redraw;
  }

  // Reads the keys waiting on the terminal into the queue; ends the process
  // when the terminal has gone.
  void ReadInput(short events) {
    if ((events & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      EndBySignal(SIGHUP);
    }
    if ((events & POLLIN) == 0) {
      return;
    }
    // Bytes that make no character (another encoding than the locale's) are
    // read and dropped without a key: the terminal has gone only when it is
    // readable and nothing is taken from it.
    const int fd = terminal.InputDescriptor();
    const int waiting = BytesWaiting(fd);
    keys_read.clear();
    if (terminal.ReadKeys(keys_read) == 0 && (waiting == 0 || BytesWaiting(fd) >= waiting)) {
      if (++empty_reads >= kEmptyReadsOfAGoneTerminal) {
        EndBySignal(SIGHUP);
      }
    } else {
      empty_reads = 0;
    }
    if (keys_read.empty()) {
      return;
    }
    std::lock_guard lock(mutex);
    for (const PcKey& key : keys_read) {
      if (keys.size() < kKeyQueueLength) {
        keys.push_back(key);
      }
    }
    keys_ready.notify_all();
  }

  // Gives the terminal back when the presenter cannot go on; the program is
  // told Esc from then on and never waits for a frame. Returns when the
  // presenter is asked to stop.
  void EndPresenter() {
    terminal.Close();
    terminal_taken.store(false);
    std::unique_lock lock(mutex);
    presenter_ended = true;
    keys_ready.notify_all();
    frame_shown.notify_all();
    stop_wanted.wait(lock, [&] { return stop_requested; });
  }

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
    terminal_taken.store(false);
    std::signal(signal_number, SIG_DFL);
    const sigset_t set = SignalSetOf(signal_number);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);
  }

  // Stops the process for Ctrl-Z with the terminal given back, and takes the
  // terminal again when it goes on.
  void SuspendProcess() {
    terminal.Suspend();
    std::signal(SIGTSTP, SIG_DFL);
    const sigset_t stop = SignalSetOf(SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);  // a process group without a shell ignores it
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    // The SIGCONT that ended the stop is answered here, once.
    const sigset_t go_on = SignalSetOf(SIGCONT);
    const timespec no_wait{};
    while (sigtimedwait(&go_on, nullptr, &no_wait) == SIGCONT) {
    }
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
      terminal_taken.store(false);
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
    s.stop_wanted.notify_all();
  }
  s.Wake();
  s.presenter.join();
  s.started = false;
  terminal_taken.store(false);
  s.CloseDescriptors();
}

void TerminalHost::RunPresenter() {
  State& s = *state_;
  // Nothing is drawn before the program's first frame.
  bool redraw = false;
  for (;;) {
    const PresenterWork work = s.TakeWork(redraw);
    if (work.frame) {
      s.ShowFrame(*work.frame, work.frame_generation);
      redraw = false;
    }
    for (int i = 0; i < work.bells; ++i) {
      s.terminal.Bell();
    }
    if (work.stop) {
      s.terminal.Close();
      return;
    }

    std::array<pollfd, 3> watched = {{
        {s.signal_fd, POLLIN, 0},
        {s.wake_fd, POLLIN, 0},
        {s.terminal.InputDescriptor(), POLLIN, 0},
    }};
    if (poll(watched.data(), watched.size(), work.timeout_ms) < 0) {
      if (errno == EINTR) {
        continue;
      }
      s.EndPresenter();
      return;
    }
    if ((watched[0].revents & POLLIN) != 0 && s.HandleSignals()) {
      redraw = true;
    }
    if ((watched[1].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t got = read(s.wake_fd, &count, sizeof count);
    }
    s.ReadInput(watched[2].revents);
  }
}

void TerminalHost::ScreenChanged(const ScreenCells& screen) {
  State& s = *state_;
  if (!s.started) {
    return;
  }
  bool wake = false;
  {
    std::lock_guard lock(s.mutex);
    s.frame = screen;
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
  if (s.started) {
    std::unique_lock lock(s.mutex);
    s.flush_requested = true;
    s.Wake();
    s.keys_ready.wait(lock, [&] { return !s.keys.empty() || s.presenter_ended; });
    if (!s.keys.empty()) {
      key.chChar = s.keys.front().character;
      key.chScan = s.keys.front().scan;
      s.keys.pop_front();
      return;
    }
  }
  // No terminal to read: the program is told Esc, and leaves.
  key.chChar = 0x1B;
  key.chScan = 0x01;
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
                             [&] { return s.shown_generation >= wanted || s.presenter_ended; });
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
