/*
 * Runs work in forked children and waits for them against a deadline. RunInChildWithoutRights
 * forks, collects the child's text from a pipe until end of file, then passes the pid to
 * WaitForChild and falls back on KillChild when no status comes in time. One deadline, fixed
 * before the fork, covers both the reading and the waiting.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kChildPollInterval{2};
// The child's exit status when it could not become nobody, or could not
// write its text.
constexpr int kChildFailed = 125;

bool WriteAll(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    // A write may take only part of the text, so each round goes on from what was written.
    const ssize_t wrote = ::write(fd, text.data() + written, text.size() - written);
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote <= 0) {
      return false;
    }
    written += static_cast<std::size_t>(wrote);
  }
  return true;
}

int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // Held at zero once the deadline has passed, since poll takes a negative timeout as no limit.
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace

bool BecomeNobody() {
  // The user changes last: without root's rights the two group calls would fail.
  return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

std::optional<int> WaitForChild(pid_t pid, std::chrono::milliseconds limit,
                                const std::function<bool()>& give_up) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    if (give_up && give_up()) {
      return std::nullopt;
    }
    int status = 0;
    const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
    if (reaped == pid) {
      return status;
    }
    // Checked after waitpid, so a limit of zero still reaps a child that has already ended.
    if ((reaped < 0 && errno != EINTR) || Clock::now() >= deadline) {
      return std::nullopt;
    }
    std::this_thread::sleep_for(kChildPollInterval);
  }
}

void KillChild(pid_t pid) {
  ::kill(pid, SIGKILL);
  // Blocks until the child is reaped, so that no zombie stays behind; a signal only restarts the
  // wait.
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

std::optional<std::string> RunInChildWithoutRights(const std::function<std::string()>& work,
                                                   std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    return std::nullopt;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    if (::geteuid() == 0 && !BecomeNobody()) {
      ::_exit(kChildFailed);
    }
    // Nothing may leave this branch: the child would go on as the test.
    try {
      ::_exit(WriteAll(pipe_fds[1], work()) ? 0 : kChildFailed);
    } catch (...) {
      ::_exit(kChildFailed);
    }
  }
  ::close(pipe_fds[1]);
  if (child < 0) {
    ::close(pipe_fds[0]);
    return std::nullopt;
  }
  std::string text;
  bool ended = false;
  // End of file comes only when no write end is open, hence the parent's close of its own copy
  // above.
  while (!ended) {
    pollfd watched = {pipe_fds[0], POLLIN, 0};
    const int ready = ::poll(&watched, 1, MillisecondsUntil(deadline));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      break;
    }
    char buffer[4096];
    const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      ended = got == 0;
      break;
    }
  }
  ::close(pipe_fds[0]);
  const std::optional<int> status =
      WaitForChild(child, std::chrono::milliseconds(MillisecondsUntil(deadline)));
  if (!status) {
    KillChild(child);
    return std::nullopt;
  }
  // Text cut short by the deadline or a read error, or from a child that failed, is dropped whole.
  if (!ended || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
    return std::nullopt;
  }
  return text;
}
