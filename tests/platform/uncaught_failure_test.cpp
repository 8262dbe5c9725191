// The last net for an exception nothing caught: in a child, an exception
// that leaves a thread ends the process with the terminal given back, one
// line and status 1, never an abort.
#include "platform/uncaught_failure.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/child_process.h"

namespace {

// Stands for the terminal host's routine: says that it was called.
void GiveBackForTest() {
  constexpr char kSaid[] = "terminal given back\n";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kSaid, sizeof kSaid - 1);
}

struct Ending {
  int status = -1;
  std::string error;
};

// Runs `fail` on a thread of a child that has the net, the routine
// registered when `registered`; gives how the child ended and its standard
// error.
Ending EndOfChild(void (*fail)(), bool registered) {
  int pipe_fds[2];
  EXPECT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  EXPECT_GE(child, 0);
  if (child == 0) {
    ::dup2(pipe_fds[1], STDERR_FILENO);
    ::close(pipe_fds[0]);
    InstallUncaughtFailureNet();
    if (registered) {
      SetTerminalGiveBack(GiveBackForTest);
    }
    std::thread(fail).join();
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  // The child's few lines fit the pipe, so it ends without a reader; waited
  // for first, a child that hangs in the handler is killed, not read forever.
  const std::optional<int> status = WaitForChild(child, std::chrono::seconds(20));
  if (!status) {
    KillChild(child);
  }
  Ending ending;
  char buffer[512];
  for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    ending.error.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_fds[0]);
  ending.status = status.value_or(-1);
  return ending;
}

TEST(UncaughtFailureTest, AnExceptionNothingCaughtGivesTheTerminalBackSaysOneLineAndEndsWithOne) {
  const struct {
    void (*fail)();
    bool registered;
    const char* error;
  } cases[] = {
      {[] { throw std::bad_alloc(); }, true, "terminal given back\ndirview: not enough memory\n"},
      {[] { throw std::runtime_error("a broken promise"); }, true,
       "terminal given back\ndirview: internal error: a broken promise\n"},
      {[] { throw 7; }, true,
       "terminal given back\ndirview: internal error: an unknown exception\n"},
      // The terminal already given back: nothing to give back.
      {[] { throw std::bad_alloc(); }, false, "dirview: not enough memory\n"},
  };
  for (const auto& c : cases) {
    const Ending ending = EndOfChild(c.fail, c.registered);
    ASSERT_TRUE(WIFEXITED(ending.status))
        << "ended by signal " << WTERMSIG(ending.status) << ": " << ending.error;
    EXPECT_EQ(WEXITSTATUS(ending.status), kUncaughtFailureStatus);
    EXPECT_EQ(ending.error, c.error);
  }
}

TEST(UncaughtFailureTest, ALongWhatIsCutToTheLine) {
  char line[40];
  try {
    throw std::runtime_error(std::string(200, 'x'));
  } catch (...) {
    DescribeUncaughtFailure(line, sizeof line);
  }
  EXPECT_EQ(std::string(line), "dirview: internal error: " + std::string(14, 'x'));
}

}  // namespace
