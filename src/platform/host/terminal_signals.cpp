#include "platform/host/terminal_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <thread>

#include "platform/uncaught_failure.h"

namespace {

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
// How long the presenter waits for the guard to end the process once the
// guard has begun to give the terminal back: well past the reset's time.
constexpr int kGuardEndWait_ms = 1000;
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
// The bytes are written before their length is published, so that a handler
// finds either none or all of them.
char reset_bytes[kResetBytesLimit];
std::atomic<std::size_t> reset_length{0};
termios shell_modes{};
// The terminal opened anew without blocking, for the reset of a process that
// ends while the terminal takes no output; -1 when it cannot be had, and
// standard output is then made non-blocking for the reset's write. Opened by
// the presenter while the guard may already read it.
std::atomic<int> reset_fd{-1};

// A descriptor of its own on the terminal of standard output that never
// blocks: setting that on the shell's descriptor would change it for the
// shell too. The terminal is opened by its name, else through the process's
// own link to it (a terminal of a devpts that has no name here); -1 when
// neither may be opened (a terminal of another user's).
int OpenResetDescriptor() {
  constexpr int kFlags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  char name[256];
  if (ttyname_r(STDOUT_FILENO, name, sizeof name) == 0) {
    if (const int fd = open(name, kFlags); fd >= 0) {
      return fd;
    }
  }
  return open("/proc/self/fd/1", kFlags);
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

// Sends the bytes on `fd` within the reset's time, the descriptor made
// non-blocking for the write and given its flags back after it; nothing when
// it cannot be made so, since a blocking write could hold the end.
void WriteNonBlockingWithin(int fd, const char* bytes, std::size_t length) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) {
    return;
  }
  const bool was_blocking = (flags & O_NONBLOCK) == 0;
  if (was_blocking && fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    return;
  }
  WriteWithin(fd, bytes, length, kResetWriteTime_ms);
  if (was_blocking) {
    fcntl(fd, F_SETFL, flags);
  }
}

// Sends the bytes within the reset's time, never waiting longer: through the
// descriptor of its own, else through standard output.
void WriteResetWithin(const char* bytes, std::size_t length) {
  if (const int fd = reset_fd.load(); fd >= 0) {
    WriteWithin(fd, bytes, length, kResetWriteTime_ms);
    return;
  }
  WriteNonBlockingWithin(STDOUT_FILENO, bytes, length);
}

// Gives the terminal back without curses and without waiting long: its modes
// at once, then the reset bytes as far as the terminal takes them in time.
// The frame the terminal has not yet taken is discarded first, so that the
// reset finds room where the terminal reads nothing; the reset starts with
// CAN, which ends any sequence a cut write left open.
void GiveTerminalBackAtOnce() {
  // Whoever clears the flag gives the terminal back: the presenter through
  // curses, or this without.
  if (!terminal_taken.exchange(false)) {
    return;
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &shell_modes);
  tcflush(STDOUT_FILENO, TCOFLUSH);
  // A write that waits for room (the presenter's) holds the terminal until
  // it is done, and the flush wakes no one: setting the modes does, so that
  // the write finishes in the room made and the reset can follow it.
  termios output_modes{};
  if (tcgetattr(STDOUT_FILENO, &output_modes) == 0) {
    tcsetattr(STDOUT_FILENO, TCSANOW, &output_modes);
  }
  constexpr char kCancel = 0x18;
  std::array<char, kResetBytesLimit + 1> bytes{kCancel};
  const std::size_t length = reset_length.load();
  std::memcpy(bytes.data() + 1, reset_bytes, length);
  WriteResetWithin(bytes.data(), length + 1);
}

void GiveTerminalBackAfterFault(int signal_number) {
  // As after an ending signal: a terminal that takes no output keeps no
  // fault from ending the process.
  GiveTerminalBackAtOnce();
  // The handler was reset to the default on entry: this ends the process.
  raise(signal_number);
}

// The ending note, kept ready in one of two buffers: the one published is
// never written while the other is being filled, so the end never waits for
// the thread that changes it.
constexpr std::size_t kEndingNoteLimit = 512;
struct EndingNote {
  std::array<char, kEndingNoteLimit> text;
  std::size_t length;
};
std::array<EndingNote, 2> ending_notes{};
// The published buffer, or -1 for no note.
std::atomic<int> ending_note_shown{-1};
std::atomic<bool> ending_note_written{false};
static_assert(std::atomic<int>::is_always_lock_free, "the end reads it from any thread");

// Whether two descriptors are the same terminal.
bool SameTerminal(int fd, int other_fd) {
  struct stat first {};
  struct stat second {};
  return fstat(fd, &first) == 0 && fstat(other_fd, &second) == 0 && S_ISCHR(first.st_mode) &&
         S_ISCHR(second.st_mode) && first.st_rdev == second.st_rdev;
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

void CloseDescriptor(int& fd) {
  if (fd >= 0) {
    close(fd);
    fd = -1;
  }
}

}  // namespace

bool TerminalSignals::Watch(std::string& error) {
  tcgetattr(STDIN_FILENO, &shell_modes);
  const sigset_t handled = HandledSignalSet();
  pthread_sigmask(SIG_BLOCK, &handled, &previous_mask_);
  watching_ = true;
  const sigset_t presenter_signals = SignalSet(kPresenterSignals);
  const sigset_t ending_signals = SignalSet(kEndingSignals);
  presenter_signal_fd_ = signalfd(-1, &presenter_signals, SFD_CLOEXEC | SFD_NONBLOCK);
  ending_signal_fd_ = signalfd(-1, &ending_signals, SFD_CLOEXEC | SFD_NONBLOCK);
  guard_wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (presenter_signal_fd_ < 0 || ending_signal_fd_ < 0 || guard_wake_fd_ < 0) {
    error = std::string("dirview: cannot watch the terminal: ") + std::strerror(errno);
    StopWatching();
    return false;
  }
  return true;
}

void TerminalSignals::StopWatching() {
  CloseDescriptors();
  if (watching_) {
    pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
    watching_ = false;
  }
}

void TerminalSignals::GuardModes() {
  reset_length.store(0);
  reset_fd = OpenResetDescriptor();
  struct sigaction action {};
  action.sa_handler = GiveTerminalBackAfterFault;
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int signal_number : kFaultSignals) {
    sigaction(signal_number, &action, nullptr);
  }
  terminal_taken.store(true);
  // An exception nothing catches gives the terminal back the same way; once
  // it has been given back, the routine leaves it alone.
  SetTerminalGiveBack(GiveTerminalBackAtOnce);
}

void TerminalSignals::TakeTerminal(const std::string& bytes) {
  const std::size_t length = std::min(bytes.size(), kResetBytesLimit);
  std::memcpy(reset_bytes, bytes.data(), length);
  reset_length.store(length);
}

void TerminalSignals::TerminalGivenBack() {
  terminal_taken.store(false);
}

void TerminalSignals::EndWithTerminalGivenBack(int signal_number) {
  if (!terminal_taken.exchange(false)) {
    // The guard has begun to give the terminal back itself (the presenter
    // was held by the terminal until then): it ends the process once its
    // reset is sent, and ending it here would cut the reset short.
    std::this_thread::sleep_for(std::chrono::milliseconds(kGuardEndWait_ms));
  }
  RaiseEndingSignal(signal_number);
}

void TerminalSignals::StartGuard(int presenter_wake_fd) {
  presenter_wake_fd_ = presenter_wake_fd;
  guard_ = std::thread(&TerminalSignals::RunGuard, this);
}

void TerminalSignals::StopGuard() {
  if (!guard_.joinable()) {
    return;
  }
  WakeEventDescriptor(guard_wake_fd_);
  guard_.join();
}

void TerminalSignals::CloseDescriptors() {
  CloseDescriptor(presenter_signal_fd_);
  CloseDescriptor(ending_signal_fd_);
  CloseDescriptor(guard_wake_fd_);
  if (const int fd = reset_fd.exchange(-1); fd >= 0) {
    close(fd);
  }
}

bool TerminalSignals::ReadPresenterSignal(int& signal_number) {
  signalfd_siginfo info{};
  if (read(presenter_signal_fd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) {
    return false;
  }
  signal_number = static_cast<int>(info.ssi_signo);
  return true;
}

// The guard: waits for an ending signal, has the presenter end the process by
// it, and ends it itself, the terminal given back without curses, when the
// presenter does not do so in time (a write to a terminal that takes no output
// holds it). Returns when woken without a signal.
void TerminalSignals::RunGuard() {
  std::array<pollfd, 2> watched = {{
      {ending_signal_fd_, POLLIN, 0},
      {guard_wake_fd_, POLLIN, 0},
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
      if (signal_number == 0 && read(guard_wake_fd_, &count, sizeof count) > 0) {
        return;
      }
      continue;
    }
    signalfd_siginfo info{};
    if ((watched[0].revents & POLLIN) != 0 &&
        read(ending_signal_fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      signal_number = static_cast<int>(info.ssi_signo);
    } else if ((watched[1].revents & POLLIN) != 0) {
      return;
    }
  }
  ending_signal_.store(signal_number);
  WakeEventDescriptor(presenter_wake_fd_);
  // The presenter ends the process here; a stop wakes the guard early.
  pollfd stop{guard_wake_fd_, POLLIN, 0};
  poll(&stop, 1, kOrderlyEndTime_ms);
  GiveTerminalBackAtOnce();
  RaiseEndingSignal(signal_number);
}

void WakeEventDescriptor(int fd) {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(fd, &one, sizeof one);
}

void RaiseEndingSignal(int signal_number) {
  WriteEndingNote();
  std::signal(signal_number, SIG_DFL);
  const sigset_t set = SignalSetOf(signal_number);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);
}

void SetEndingNote(std::string_view line) {
  if (line.empty()) {
    ending_note_shown.store(-1);
    return;
  }
  const int next = ending_note_shown.load() == 0 ? 1 : 0;
  EndingNote& note = ending_notes[static_cast<std::size_t>(next)];
  note.length = std::min(line.size(), kEndingNoteLimit);
  std::memcpy(note.text.data(), line.data(), note.length);
  note.text[note.length - 1] = '\n';
  ending_note_shown.store(next);
}

void WriteEndingNote() {
  const int shown = ending_note_shown.load();
  if (shown < 0 || ending_note_written.exchange(true)) {
    return;
  }
  const EndingNote& note = ending_notes[static_cast<std::size_t>(shown)];
  // A terminal that takes no output must not hold the end: the terminal's
  // own descriptor that never blocks, or standard error made so for the write.
  if (const int fd = reset_fd.load(); fd >= 0 && SameTerminal(STDERR_FILENO, fd)) {
    WriteWithin(fd, note.text.data(), note.length, kResetWriteTime_ms);
    return;
  }
  WriteNonBlockingWithin(STDERR_FILENO, note.text.data(), note.length);
}

void StopForSuspension() {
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
}
