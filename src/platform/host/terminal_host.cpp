#include "platform/host/terminal_host.h"

#include <fcntl.h>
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

// The signals that would end the process as they come (a user's kill -USR1
// or an alarm among them): they end it with the terminal given back. They are
// blocked in every thread and read by a guard thread of their own, so that a
// presenter stuck in a write to the terminal never keeps them waiting.
constexpr std::array<int, 7> kEndingSignals = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT,
                                               SIGUSR1, SIGUSR2, SIGALRM};
// The signals the presenter handles, blocked in every thread as well.
constexpr std::array<int, 3> kPresenterSignals = {SIGWINCH, SIGTSTP, SIGCONT};
// How long the guard leaves the presenter to give the terminal back through
// curses after an ending signal, and then how long it tries to send the
// terminal its reset itself before it ends the process without.
constexpr int kOrderlyEndTime_ms = 300;
constexpr int kResetWriteTime_ms = 200;
constexpr int kResetRetry_ms = 5;
// How long the guard waits for a signal at a time when it cannot poll.
constexpr long kGuardWaitWithoutPoll_ms = 50;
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
// The terminal opened anew without blocking, for the reset of a process that
// ends while the terminal takes no output; -1 when it cannot be had.
int reset_fd = -1;

// A descriptor of its own on the terminal of standard output that never
// blocks: setting that on the shell's descriptor would change it for the
// shell too. -1 when the terminal cannot be opened again.
int OpenResetDescriptor() {
  char name[256];
  if (ttyname_r(STDOUT_FILENO, name, sizeof name) != 0) {
    return -1;
  }
  return open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

// Sends the bytes while the time lasts; false when they could not all go.
bool WriteWithin(int fd, const char* bytes, std::size_t length, int time_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(time_ms);
  while (length > 0) {
    const ssize_t written = write(fd, bytes, length);
    if (written > 0) {
      bytes += written;
      length -= static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno != EAGAIN && errno != EINTR) {
      return false;
    }
    // A stopped terminal, or another write that holds it: try again shortly.
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    poll(nullptr, 0, kResetRetry_ms);
  }
  return true;
}

// Gives the terminal back without curses and without waiting long: its modes
// at once, the reset bytes as far as the terminal takes them in time. The
// reset starts with CAN, which ends any sequence a cut write left open.
void GiveTerminalBackAtOnce() {
  if (!terminal_taken.load()) {
    return;
  }
  if (reset_fd >= 0) {
    constexpr char kCancel = 0x18;
    std::array<char, kResetBytesLimit + 1> bytes{kCancel};
    std::memcpy(bytes.data() + 1, reset_bytes, reset_length);
    WriteWithin(reset_fd, bytes.data(), reset_length + 1, kResetWriteTime_ms);
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &shell_modes);
}

// Ends the process as the signal would, from any thread.
[[noreturn]] void RaiseEndingSignal(int signal_number) {
  std::signal(signal_number, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);
}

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

template <std::size_t Count>
sigset_t SignalSet(const std::array<int, Count>& signals) {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : signals) {
    sigaddset(&set, signal_number);
  }
  return set;
}

sigset_t HandledSignalSet() {
  sigset_t set = SignalSet(kEndingSignals);
  for (int signal_number : kPresenterSignals) {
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
  int ending_signal_fd = -1;
  int guard_wake_fd = -1;
  sigset_t previous_mask{};
  std::thread presenter;
  std::thread guard;
  // An ending signal the guard has read, for the presenter to end by; 0
  // while there is none.
  std::atomic<int> ending_signal{0};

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
    {
      std::lock_guard lock(mutex);
      for (const PcKey& key : keys_read) {
        if (keys.size() < kKeyQueueLength) {
          keys.push_back(key);
        }
      }
    }
    // Told after the lock is let go, so that the program's thread does not
    // wake only to wait for it.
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

  void StopGuard() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(guard_wake_fd, &one, sizeof one);
    guard.join();
  }

  void CloseDescriptors() {
    for (int* fd : {&signal_fd, &wake_fd, &ending_signal_fd, &guard_wake_fd, &reset_fd}) {
      if (*fd >= 0) {
        close(*fd);
        *fd = -1;
      }
    }
  }

  // Gives the terminal back and ends the process as the signal would.
  [[noreturn]] void EndBySignal(int signal_number) {
    terminal.Close();
    terminal_taken.store(false);
    RaiseEndingSignal(signal_number);
  }

  // The guard: waits for an ending signal, has the presenter end the process
  // by it, and ends it itself, the terminal given back without curses, when
  // the presenter does not do so in time (a write to a terminal that takes
  // no output holds it). Returns when woken without a signal.
  void RunGuard() {
    std::array<pollfd, 2> watched = {{
        {ending_signal_fd, POLLIN, 0},
        {guard_wake_fd, POLLIN, 0},
    }};
    const sigset_t ending_signals = SignalSet(kEndingSignals);
    int signal_number = 0;
    while (signal_number == 0) {
      if (poll(watched.data(), watched.size(), -1) < 0) {
        if (errno == EINTR) {
          continue;
        }
        // Without poll: the signals a while at a time, and between them the wake.
        const timespec wait{0, kGuardWaitWithoutPoll_ms * 1'000'000L};
        signal_number = std::max(sigtimedwait(&ending_signals, nullptr, &wait), 0);
        std::uint64_t count = 0;
        if (signal_number == 0 && read(guard_wake_fd, &count, sizeof count) > 0) {
          return;
        }
        continue;
      }
      signalfd_siginfo info{};
      if ((watched[0].revents & POLLIN) != 0 &&
          read(ending_signal_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        signal_number = static_cast<int>(info.ssi_signo);
      } else if ((watched[1].revents & POLLIN) != 0) {
        return;
      }
    }
    ending_signal.store(signal_number);
    Wake();
    // The presenter ends the process here; a stop wakes the guard early.
    pollfd stop{guard_wake_fd, POLLIN, 0};
    poll(&stop, 1, kOrderlyEndTime_ms);
    GiveTerminalBackAtOnce();
    RaiseEndingSignal(signal_number);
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
  const sigset_t presenter_signals = SignalSet(kPresenterSignals);
  const sigset_t ending_signals = SignalSet(kEndingSignals);
  s.signal_fd = signalfd(-1, &presenter_signals, SFD_CLOEXEC | SFD_NONBLOCK);
  s.ending_signal_fd = signalfd(-1, &ending_signals, SFD_CLOEXEC | SFD_NONBLOCK);
  s.wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  s.guard_wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (s.signal_fd < 0 || s.ending_signal_fd < 0 || s.wake_fd < 0 || s.guard_wake_fd < 0) {
    error = std::string("dirview: cannot watch the terminal: ") + std::strerror(errno);
  } else if (s.terminal.Open(error)) {
    reset_fd = OpenResetDescriptor();
    ArmFaultHandlers(s.terminal.ResetBytes());
    try {
      s.guard = std::thread([&s] { s.RunGuard(); });
      s.presenter = std::thread(&TerminalHost::RunPresenter, this);
      s.started = true;
      return true;
    } catch (const std::system_error& failure) {
      if (s.guard.joinable()) {
        s.StopGuard();
      }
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
  s.StopGuard();
  s.started = false;
  terminal_taken.store(false);
  s.CloseDescriptors();
}

void TerminalHost::RunPresenter() {
  State& s = *state_;
  // Nothing is drawn before the program's first frame.
  bool redraw = false;
  for (;;) {
    if (const int signal_number = s.ending_signal.load(); signal_number != 0) {
      s.EndBySignal(signal_number);
    }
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
    // A frame not yet shown goes out now; the presenter is woken once the
    // lock is let go, so that it does not wake only to wait for it.
    if (s.generation != s.shown_generation) {
      s.flush_requested = true;
      lock.unlock();
      s.Wake();
      lock.lock();
    }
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
