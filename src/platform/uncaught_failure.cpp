/*
 * Ends the process in order when std::terminate runs. The installed handler lets one thread
 * through, gives the terminal back by the registered routine if there is one, and only then
 * formats the exception in flight into a stack buffer, writes it and leaves by _exit, so no exit
 * handlers or destructors run.
 */
#include "platform/uncaught_failure.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

namespace {

std::atomic<TerminalGiveBack> terminal_give_back{nullptr};
// Set by the first thread that enters the net: another that fails meanwhile
// waits for it to end the process.
std::atomic<bool> net_entered{false};

constexpr unsigned kLineLimit = 256;

[[noreturn]] void EndUncaughtFailure() {
  if (net_entered.exchange(true)) {
    for (;;) {
      ::pause();
    }
  }
  if (const TerminalGiveBack give_back = terminal_give_back.exchange(nullptr);
      give_back != nullptr) {
    give_back();
  }
  char line[kLineLimit + 1];
  DescribeUncaughtFailure(line, kLineLimit);
  // The text is at most 255 characters, so the newline lands at index 255 or below, over the
  // terminating zero.
  const std::size_t length = std::strlen(line);
  line[length] = '\n';
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, length + 1);
  ::_exit(kUncaughtFailureStatus);
}

}  // namespace

void SetTerminalGiveBack(TerminalGiveBack give_back) {
  terminal_give_back.store(give_back);
}

void InstallUncaughtFailureNet() {
  std::set_terminate(EndUncaughtFailure);
}

void DescribeUncaughtFailure(char* line, unsigned size) {
  if (size == 0) {
    return;
  }
  const std::exception_ptr failure = std::current_exception();
  const char* what = "no exception";
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
      std::snprintf(line, size, "dirview: not enough memory");
      return;
    } catch (const std::exception& exception) {
      // The pointer outlives this handler because failure still holds the exception object.
      what = exception.what();
    } catch (...) {
      what = "an unknown exception";
    }
  }
  std::snprintf(line, size, "dirview: internal error: %s", what);
}
