// The host process: reads the options and turns a host path into the
// program's form, sets up the platform with drive C: on the host's root and
// the working directory as its current directory, and starts the program with
// its command line: the viewer on the terminal, or the listing on standard
// output when that is not a terminal.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "control/listing.h"
#include "control/main_cycle.h"
#include "control/search_spec.h"
#include "list/directory_list.h"
#include "platform/doscalls.h"
#include "platform/host/terminal_host.h"
#include "platform/names/codepage.h"
#include "platform/platform.h"
#include "platform/uncaught_failure.h"
#include "process/process_start.h"
#include "program_data.h"
#include "screen/screen_data.h"

namespace {

constexpr int kStartFailureStatus = 1;
constexpr int kSearchFailureStatus = 1;

constexpr char kUsage[] =
    R"(Usage: dirview [OPTION]... [X:][PATH\][PATTERN]
       dirview [OPTION]... HOST-PATH
Shows the entries of a directory 21 to a page, with their sizes, dates and
times, and the volume's label and free space. With standard output not a
terminal, writes the same listing there and opens no screen.

  dirview '*.TXT'          the entries matching a pattern (quote it)
  dirview 'SUB\*.C'        a pattern in SUB; 'SUB\' every entry of SUB
  dirview SUB              the entry SUB itself, not its entries
  dirview /usr/bin/        a host path, shown as C:\USR\BIN\*.*; so are src/,
                           '../lib/*.c', . and ..; a missing one is refused
  dirview 'my file.txt'    a name not 8.3 shows as its alias: MYFILE~1.TXT
Drive C: is the host's /, and its current directory the working directory.

Options:
  -h, --help               this text
  -V, --version            the version
  --sort KEY, --sort=KEY   list, or open the viewer, sorted by KEY: name, ext,
                           size or date
  --                       end the options
Keys: PgUp PgDn Home End page; F1 F2 F3 F4 sort by name, ext, size, date;
      F5 print; F9 read again; Esc leave. Any other key beeps.
Exit status: 0 done; 1 a search, the listing's write or the terminal failed;
2 a command line refused. See man dirview for the rest.
)";

// The process's working directory: its host path for messages, and its
// path below the root ('/'-joined, without a leading '/'), empty when it is
// gone.
struct WorkingDirectory {
  bool found = false;
  std::string below_root;
  std::string host_path;
};

WorkingDirectory FindWorkingDirectory() {
  WorkingDirectory working;
  std::vector<char> buffer(256);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (1U << 20)) {
      // Removed, most likely: the kernel still names it, as "/x (deleted)".
      const ssize_t length = readlink("/proc/self/cwd", buffer.data(), buffer.size());
      if (length > 0) {
        working.host_path.assign(buffer.data(), static_cast<std::size_t>(length));
      }
      return working;
    }
    buffer.resize(buffer.size() * 2);
  }
  working.found = true;
  working.host_path = buffer.data();
  working.below_root = working.host_path;
  while (!working.below_root.empty() && working.below_root.front() == '/') {
    working.below_root.erase(0, 1);
  }
  return working;
}

std::string BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash == nullptr ? path : slash + 1;
}

// Writes every byte to standard output; false with errno set when it fails.
bool WriteAll(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

// Appends a row as UTF-8, each character as the screen shows it, without
// trailing spaces.
void AppendRowText(const CHAR* text, USHORT length, std::string& line) {
  while (length > 0 && text[length - 1] == ' ') {
    --length;
  }
  for (USHORT i = 0; i < length; ++i) {
    AppendUtf8(CodePageGlyph(static_cast<BYTE>(text[i])), line);
  }
}

// The listing's rows on standard output, each ended by a line feed, written
// in blocks rather than a write for every row.
class StandardOutputRows : public ListingRowSink {
 public:
  bool WriteRow(const CHAR* text, USHORT length) override {
    AppendRowText(text, length, pending_);
    pending_ += '\n';
    return pending_.size() < kBlockSize || Flush();
  }
  /// Writes what is still held; false (with error() set) when the write fails.
  bool Flush() {
    const bool written = WriteAll(pending_);
    pending_.clear();
    if (!written) {
      error_ = errno;
    }
    return written;
  }
  /// The errno of the write that failed, or 0.
  int error() const { return error_; }

 private:
  static constexpr std::size_t kBlockSize = 16384;
  std::string pending_;
  int error_ = 0;
};

// The search path as the path row shows it.
std::string PathRowText(const ProgramData& program) {
  std::string text;
  AppendRowText(program.control.PathRow.data(), kRowLength, text);
  return text;
}

// The listing on standard output; returns the exit status.
int ListToStandardOutput(ProgramData& program, const ListingSort& sort,
                         const WorkingDirectory& working) {
  StandardOutputRows rows;
  if (!WriteListing(program, sort, rows) || !rows.Flush()) {
    // A reader that went away wants no more; anything else is a fault.
    if (rows.error() == EPIPE) {
      return 0;
    }
    std::fprintf(stderr, "dirview: cannot write the listing: %s\n", std::strerror(rows.error()));
    return kSearchFailureStatus;
  }
  // The host's cause where the notice does not give it.
  const std::string_view cause = SearchFailureCause(program.list);
  const std::string because = cause.empty() ? "" : " (" + std::string(cause) + ")";
  const std::string_view failure = SearchFailureNotice(program.list);
  if (!failure.empty()) {
    // The path row names no path searched when the working directory itself
    // could not be had.
    const USHORT directory_result = program.control.CurrentDirectoryResult;
    const std::string what =
        directory_result != NO_ERROR && directory_result != ERROR_INVALID_DRIVE
            ? "the working directory" +
                  (working.host_path.empty() ? "" : " " + EscapedForMessage(working.host_path))
            : PathRowText(program);
    std::fprintf(stderr, "dirview: %s: %.*s%s\n", what.c_str(), static_cast<int>(failure.size()),
                 failure.data(), because.c_str());
    return kSearchFailureStatus;
  }
  // Reading that stopped short: the entries before it are listed.
  if (const std::string_view stop = ReadStopNotice(program.list); !stop.empty()) {
    std::fprintf(stderr, "dirview: %s: %.*s%s\n", PathRowText(program).c_str(),
                 static_cast<int>(stop.size()), stop.data(), because.c_str());
    return kSearchFailureStatus;
  }
  if (program.list.ListIncomplete) {
    std::fprintf(stderr, "dirview: %s: the list is full: only the first %u entries are listed\n",
                 PathRowText(program).c_str(), unsigned{program.list.EntryCount});
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  InstallUncaughtFailureNet();
  // One allocator arena for every thread: the screen's threads allocate
  // little, and an arena of their own would cost each start its mapping.
  mallopt(M_ARENA_MAX, 1);
  if (fcntl(STDOUT_FILENO, F_GETFD) == -1) {
    std::fputs("dirview: standard output is closed; it must be a terminal, a file or a pipe\n",
               stderr);
    return kUsageErrorStatus;
  }
  const bool output_is_terminal = isatty(STDOUT_FILENO) != 0;
  const WorkingDirectory working = FindWorkingDirectory();
  Drive drive_c{"/", working.below_root};
  drive_c.current_directory_missing = !working.found;
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const StartRequest request =
      ReadStartRequest(arguments, drive_c, output_is_terminal, kSortOptionKeys);
  switch (request.action) {
    case StartAction::kShowHelp:
      std::fputs(kUsage, stdout);
      return 0;
    case StartAction::kShowVersion:
      std::printf("dirview %s\n", kVersion);
      return 0;
    case StartAction::kRefuse:
      std::fprintf(stderr, "%s\n", request.error.c_str());
      return kUsageErrorStatus;
    case StartAction::kView:
      if (isatty(STDIN_FILENO) == 0) {
        std::fputs(
            "dirview: standard input must be a terminal (or redirect output for a listing)\n",
            stderr);
        return kUsageErrorStatus;
      }
      break;
    case StartAction::kList:
      // The listing ends at once, and silently, when its reader goes away.
      std::signal(SIGPIPE, SIG_DFL);
      break;
  }

  // Unstarted, the terminal host gives the clock and leaves the terminal
  // alone; the platform probes the file systems itself.
  TerminalHost host;
  Platform platform(host);
  InstallPlatform(&platform);
  platform.drives['C'] = drive_c;
  platform.current_drive = 'C';

  CommandLineBlock block;
  if (BuildCommandLineBlock(BaseName(argc > 0 ? argv[0] : "dirview"), request.argument, block) !=
      NO_ERROR) {
    std::fputs("dirview: not enough memory for the command line\n", stderr);
    return kStartFailureStatus;
  }
  auto program = std::make_unique<ProgramData>();
  if (request.action == StartAction::kList) {
    BuildSearchSpec(*program, static_cast<const CHAR*>(MAKEP(block.environment, block.offset)));
    const int status = ListToStandardOutput(*program, SortNamed(request.sort_key), working);
    InstallPlatform(nullptr);
    return status;
  }
  std::string error;
  if (!host.Start(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kStartFailureStatus;
  }
  StartProgram(*program, block.environment, block.offset, SortNamed(request.sort_key).order);
}
