// The host process: reads the options and turns a host path into the
// program's form, sets up the platform with drive C: on the host's root and
// the working directory as its current directory, and starts the program with
// its command line: the viewer on the terminal, or the listing on standard
// output when that is not a terminal.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "control/main_cycle.h"
#include "control/search_spec.h"
#include "list/directory_list.h"
#include "list/sorts.h"
#include "platform/codepage.h"
#include "platform/doscalls.h"
#include "platform/host/terminal_host.h"
#include "platform/platform.h"
#include "platform/process_start.h"
#include "print/printout.h"
#include "program_data.h"
#include "screen/screen_data.h"

namespace {

constexpr int kStartFailureStatus = 1;
constexpr int kSearchFailureStatus = 1;

constexpr char kUsage[] =
    R"(Usage: dirview [OPTION]... [X:][PATH\][PATTERN]
       dirview [OPTION]... HOST-PATH
       dirview --help | --version

Shows the entries of a directory 21 to a page, with their sizes and
last-write dates and times, and the volume's label, identifier and free space.
With standard output not a terminal (a pipe or a file) it writes the same
listing there instead, as the printout has it, and opens no screen.

Options:
  -h, --help       this text
  -V, --version    the version
  --sort=KEY       the listing's order: name (the default), ext, size or date
  --               ends the options (for an argument that starts with '-')

The argument is one word: an optional drive, an optional path and an optional
pattern, with backslashes between directories; '?' matches one character and
'*' any run of them. Quote it, so that the shell leaves it alone.
  dirview                    every entry of the working directory
  dirview '*.TXT'            the entries matching a pattern
  dirview 'SUB\*.C'          a pattern in a directory below the working one
  dirview 'SUB\'             every entry of SUB
  dirview '..\*.*'           every entry of the parent directory
  dirview 'C:\USR\INCLUDE\'  every entry of /usr/include
  dirview SUB                the entry SUB itself, not its entries

A host path is taken too, and turned into that form: one that starts with '/'
or with 'c:/', '.' and '..', one whose part before its last '/' is an existing
directory, and an existing entry whose name is not a valid 8.3 name. Names
that are not valid 8.3 names become their aliases, and a directory lists its
entries:
  dirview /usr/bin           C:\usr\bin\       its entries
  dirview '/usr/bin/*.sh'    C:\usr\bin\*.sh   its shell scripts
  dirview /etc/passwd        C:\etc\passwd     that one entry
  dirview . | .. | src/      .\  ..\  src\     that directory's entries
  dirview '../lib/*.c'       ..\lib\*.c        the pattern there
  dirview 'my file.txt'      MYFILE~1.TXT      that entry
  dirview ~/'My Documents'/  C:\home\me\MYDOCU~1\
A bare directory name (dirview src) names the entry itself; 'src/' or
'src\' lists its entries. A host path through a missing directory whose name
the program could not read (a space, a '+') is refused.

When nothing can be listed, the bottom row says why after the first page,
with one beep: PATH NOT FOUND ! (a directory on the path is missing, is a file
or is a link loop), INVALID DRIVE ! (a drive other than C:), ACCESS DENIED !
(a directory may not be read or searched), PATH TOO LONG ! (the path does not
fit 127 characters). A pattern that matches nothing shows an empty list.
The listing on standard output says the same on standard error.

Keys:
  PgUp  previous page   F1  sort by name           F5   print the listing
  PgDn  next page       F2  sort by extension      F9   read the list again
  Home  first page      F3  sort by size           Esc  leave
  End   last page       F4  sort by date and time

Host files: drive C: is the host's / (C:\ is the root, and the only drive);
its current directory is the working directory. A name that is not a valid
8.3 name shows as an upper-case alias such as LONGNA~1.TXT; a path may use the
alias or the name in any case.

Exit status: 0 when done; 1 when the listing's search failed (the reason on
standard error) or the terminal could not be used; 2 for a command line that
is refused.
)";

// The working directory below the root, '/'-joined, without a leading '/';
// the root itself when it cannot be had.
std::string WorkingDirectoryBelowRoot() {
  std::vector<char> buffer(256);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (1U << 20)) {
      return "";
    }
    buffer.resize(buffer.size() * 2);
  }
  std::string directory(buffer.data());
  while (!directory.empty() && directory.front() == '/') {
    directory.erase(0, 1);
  }
  return directory;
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

void (*SortRoutine(ListingSortKey key))(ProgramData&) {
  switch (key) {
    case ListingSortKey::kExtension:
      return SortByExt;
    case ListingSortKey::kSize:
      return SortBySize;
    case ListingSortKey::kDateTime:
      return SortByDateTime;
    case ListingSortKey::kName:
      break;
  }
  return SortByName;
}

// The search path as the path row shows it.
std::string PathRowText(const ProgramData& program) {
  std::string text;
  AppendRowText(program.control.PathRow.data(), kRowLength, text);
  return text;
}

// The listing on standard output; returns the exit status.
int WriteListing(ProgramData& program, ListingSortKey sort) {
  ReadListing(program, SortRoutine(sort));
  StandardOutputRows rows;
  if (!WriteListingRows(program, rows) || !rows.Flush()) {
    // A reader that went away wants no more; anything else is a fault.
    if (rows.error() == EPIPE) {
      return 0;
    }
    std::fprintf(stderr, "dirview: cannot write the listing: %s\n", std::strerror(rows.error()));
    return kSearchFailureStatus;
  }
  const std::string_view failure = SearchFailureNotice(program.list);
  if (!failure.empty()) {
    std::fprintf(stderr, "dirview: %s: %.*s\n", PathRowText(program).c_str(),
                 static_cast<int>(failure.size()), failure.data());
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
  if (fcntl(STDOUT_FILENO, F_GETFD) == -1) {
    std::fputs("dirview: standard output is closed; it must be a terminal, a file or a pipe\n",
               stderr);
    return kUsageErrorStatus;
  }
  const bool output_is_terminal = isatty(STDOUT_FILENO) != 0;
  const Drive drive_c{"/", WorkingDirectoryBelowRoot()};
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const StartRequest request = ReadStartRequest(arguments, drive_c, output_is_terminal);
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

  // Unstarted, the terminal host gives the clock and the file systems and
  // leaves the terminal alone.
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
    const int status = WriteListing(*program, request.sort);
    InstallPlatform(nullptr);
    return status;
  }
  std::string error;
  if (!host.Start(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kStartFailureStatus;
  }
  StartProgram(*program, block.environment, block.offset);
}
