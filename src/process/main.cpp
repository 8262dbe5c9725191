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
#include "platform/doscalls.h"
#include "platform/host/terminal_host.h"
#include "platform/names/codepage.h"
#include "platform/platform.h"
#include "platform/uncaught_failure.h"
#include "process/process_start.h"
#include "program_data.h"
#include "version.h"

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
  -h, --help               this text          -V, --version   the version
  --sort KEY, --sort=KEY   list, or open the viewer, sorted by KEY: name, ext,
                           size or date
  --host-names             the listing with each entry's host name after a tab
  --                       end the options
Keys: PgUp PgDn Home End page; F1 F2 F3 F4 sort by name, ext, size, date;
      F5 print; F9 read again; Esc leave. Any other key beeps.
Exit status: 0 done; 1 a search, a write or the terminal failed; 2 a command
line refused. See man dirview for the rest.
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

// Writes every byte to standard output; false with errno set when it fails.
bool WriteAll(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote <= 0) {
      if (wrote == 0) {
        errno = EIO;
      }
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

// A host name as the listing's last field gives it: escaped as messages
// escape host text, and each '\' doubled so that the escapes stay apart.
std::string HostNameField(std::string_view host_name) {
  std::string doubled;
  for (const char c : host_name) {
    doubled += c;
    if (c == '\\') {
      doubled += c;
    }
  }
  return EscapedForMessage(doubled);
}

// The listing's rows on standard output, each ended by a line feed, written
// in blocks rather than a write for every row. Given the platform whose
// searches keep host names, each entry line is followed by a tab and the
// entry's host name.
class StandardOutputRows : public ListingRowSink {
 public:
  explicit StandardOutputRows(const Platform* host_names) : host_names_(host_names) {}
  bool WriteRow(const CHAR* text, USHORT length) override {
    AppendRowText(text, length, pending_);
    return EndLine();
  }
  bool WriteEntryRow(const CHAR* text, USHORT length, const FindRecord& record) override {
    AppendRowText(text, length, pending_);
    if (host_names_ != nullptr) {
      const std::string shown = ShownNameOfEntry(record);
      const std::string* host_name = LastSearchHostName(*host_names_, shown);
      pending_ += '\t';
      // Every entry listed was given by the last search; the shown name is
      // the better answer than none should that ever fail.
      pending_ += HostNameField(host_name != nullptr ? *host_name : CodePageToUtf8(shown));
    }
    return EndLine();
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
  bool EndLine() {
    pending_ += '\n';
    return pending_.size() < kBlockSize || Flush();
  }

  static constexpr std::size_t kBlockSize = 16384;
  const Platform* host_names_;
  std::string pending_;
  int error_ = 0;
};

// The search path as the path row shows it.
std::string PathRowText(const ProgramData& program) {
  std::string text;
  AppendRowText(program.control.PathRow.data(), kRowLength, text);
  return text;
}

// The listing on standard output; returns the exit status. `host_names`:
// the platform whose searches keep host names, for --host-names, else null.
int ListToStandardOutput(ProgramData& program, const ListSort& sort,
                         const WorkingDirectory& working, const Platform* host_names) {
  ReadListing(program, sort);
  const ListingNotices notices = NoticesOfListing(program);
  const std::string_view failure = notices.failure;
  const std::string because = notices.cause.empty() ? "" : " (" + std::string(notices.cause) + ")";
  // The path row names no path searched when the working directory itself
  // could not be had: then nothing is listed, and only the line says why.
  const USHORT directory_result = program.control.CurrentDirectoryResult;
  if (!failure.empty() && directory_result != NO_ERROR && directory_result != ERROR_INVALID_DRIVE) {
    const std::string named =
        working.host_path.empty() ? "" : " " + EscapedForMessage(working.host_path);
    std::fprintf(stderr, "dirview: the working directory%s: %.*s%s\n", named.c_str(),
                 static_cast<int>(failure.size()), failure.data(), because.c_str());
    return kSearchFailureStatus;
  }
  StandardOutputRows rows(host_names);
  if (!WriteListingRows(program, rows) || !rows.Flush()) {
    // A reader that went away ends the process by SIGPIPE before this, unless
    // the signal is blocked: then its EPIPE is a write error like any other.
    std::fprintf(stderr, "dirview: cannot write the listing: %s\n", std::strerror(rows.error()));
    return kSearchFailureStatus;
  }
  // A failed search, or reading that stopped short (the entries before it
  // are listed).
  if (const std::string_view said = notices.shown; !said.empty()) {
    std::fprintf(stderr, "dirview: %s: %.*s%s\n", PathRowText(program).c_str(),
                 static_cast<int>(said.size()), said.data(), because.c_str());
    return kSearchFailureStatus;
  }
  if (program.list.ListIncomplete) {
    std::fprintf(stderr, "dirview: %s: the list is full: only the first %u entries are listed\n",
                 PathRowText(program).c_str(), unsigned{program.list.EntryCount});
  }
  return 0;
}

// Writes the help or the version to standard output; returns the exit
// status, having said what could not be written when the write failed.
int WriteAnswer(const char* what, const std::string& text) {
  if (!WriteAll(text)) {
    std::fprintf(stderr, "dirview: cannot write %s: %s\n", what, std::strerror(errno));
    return kStartFailureStatus;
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
  // The argument is looked up as the program will search for it, so the
  // platform is there before the command line is read. Unstarted, the
  // terminal host gives the clock and leaves the terminal alone; the platform
  // probes the file systems itself.
  TerminalHost host;
  Platform platform(host);
  InstallPlatform(&platform);
  platform.drives['C'] = drive_c;
  platform.current_drive = 'C';
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const StartRequest request =
      ReadStartRequest(arguments, drive_c, output_is_terminal, kSortOptionKeys);
  switch (request.action) {
    case StartAction::kShowHelp:
      return WriteAnswer("the help", kUsage);
    case StartAction::kShowVersion:
      return WriteAnswer("the version", std::string("dirview ") + kVersion + "\n");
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
      // The listing ends at once, by the signal, when its reader goes away; a
      // mask that blocks it survives exec, and the write error then says so.
      std::signal(SIGPIPE, SIG_DFL);
      break;
  }

  platform.keeps_host_names = request.host_names;

  CommandLineBlock block;
  const USHORT built = BuildCommandLineBlock(request.argument, block);
  if (built != NO_ERROR) {
    std::fputs(built == ERROR_NOT_ENOUGH_MEMORY
                   ? "dirview: not enough memory for the command line\n"
                   : "dirview: the argument holds a character the code page lacks\n",
               stderr);
    return kStartFailureStatus;
  }
  auto program = std::make_unique<ProgramData>();
  if (request.action == StartAction::kList) {
    BuildSearchSpec(*program, static_cast<const CHAR*>(MAKEP(block.environment, block.offset)));
    const int status = ListToStandardOutput(*program, SortNamed(request.sort_key), working,
                                            request.host_names ? &platform : nullptr);
    InstallPlatform(nullptr);
    return status;
  }
  std::string error;
  if (!host.Start(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kStartFailureStatus;
  }
  StartProgram(*program, block.environment, block.offset, SortNamed(request.sort_key));
}
