// The host process: answers --help and --version, makes sure it runs on a
// terminal, sets up the platform with drive C: on the host's root and the
// working directory as its current directory, and starts the program with its
// command line.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "control/main_cycle.h"
#include "control/program_data.h"
#include "platform/host/terminal_host.h"
#include "platform/platform.h"
#include "platform/process_start.h"
#include "screen/screen_data.h"

namespace {

constexpr int kNotATerminalStatus = 2;
constexpr int kStartFailureStatus = 1;

constexpr char kUsage[] =
    R"(Usage: dirview [X:][PATH\][PATTERN]
       dirview --help | --version

Shows the entries of a directory 21 to a page, with their sizes and
last-write dates and times, and the volume's label, identifier and free space.

The argument is one word: an optional drive, an optional path and an optional
pattern, with backslashes between directories; '?' matches one character and
'*' any run of them. A "/" or "+" ends the argument.
  dirview                    every entry of the working directory
  dirview '*.TXT'            the entries matching a pattern
  dirview 'SUB\*.C'          a pattern in a directory below the working one
  dirview '..\*.*'           every entry of the parent directory
  dirview 'C:\USR\INCLUDE\'  every entry of /usr/include

When nothing can be listed, the bottom row says why after the first page,
with one beep: PATH NOT FOUND ! (a directory on the path is missing, is a file
or is a link loop), INVALID DRIVE ! (a drive other than C:), ACCESS DENIED !
(a directory may not be read or searched), PATH TOO LONG ! (the path does not
fit 127 characters). A pattern that matches nothing shows an empty list.

Keys:
  PgUp  previous page   F1  sort by name           F5   print the listing
  PgDn  next page       F2  sort by extension      F9   read the list again
  Home  first page      F3  sort by size           Esc  leave
  End   last page       F4  sort by date and time

Host files: drive C: is the host's / (C:\ is the root, and the only drive);
its current directory is the working directory. A name that is not a valid
8.3 name shows as an upper-case alias such as LONGNA~1.TXT; a path may use the
alias or the name in any case. Quote wildcards and backslashes in the shell:
dirview 'SUB\*.C'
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

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("dirview %s\n", kVersion);
    return 0;
  }
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    std::fputs("dirview: standard input and output must be a terminal\n", stderr);
    return kNotATerminalStatus;
  }

  TerminalHost host;
  Platform platform(host);
  InstallPlatform(&platform);
  platform.drives['C'] = Drive{"/", WorkingDirectoryBelowRoot()};
  platform.current_drive = 'C';

  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  CommandLineBlock block;
  if (BuildCommandLineBlock(BaseName(argc > 0 ? argv[0] : "dirview"), arguments, block) !=
      NO_ERROR) {
    std::fputs("dirview: not enough memory for the command line\n", stderr);
    return kStartFailureStatus;
  }
  std::string error;
  if (!host.Start(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kStartFailureStatus;
  }
  auto program = std::make_unique<ProgramData>();
  StartProgram(*program, block.environment, block.offset);
}
