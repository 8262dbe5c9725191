#include "process/arguments_posix.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>
#include <string_view>

#include "control/search_spec.h"
#include "platform/command_line.h"
#include "platform/doscalls.h"
#include "platform/platform.h"
#include "platform/posix/paths_posix.h"
#include "platform/posix/program_form_posix.h"
#include "program_data.h"

namespace {

constexpr char kOnlyDrive = 'C';

bool EntryExists(const HostDirectory& parent, const std::string& host_name) {
  struct stat status {};
  return parent.is_open() &&
         ::fstatat(parent.fd(), host_name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool IsLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsDriveLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Where the switches after the program's pattern start: the first '/' or '+'
// from which the rest is switches only, each a '/' or a '+' and one or more
// letters or digits; the size when there are none.
std::size_t SwitchesStart(std::string_view argument) {
  std::size_t start = argument.size();
  for (;;) {
    std::size_t letters = start;
    while (letters > 0 && IsLetterOrDigit(argument[letters - 1])) {
      --letters;
    }
    if (letters == start || letters == 0 ||
        (argument[letters - 1] != '/' && argument[letters - 1] != '+')) {
      return start;
    }
    start = letters - 1;
  }
}

// The length of a drive prefix ('X:', the letter unchecked as the program
// takes it) at the start of the program's pattern. A byte that is not ASCII
// stays in the first part, to be judged with it.
std::size_t DrivePrefixLength(std::string_view pattern) {
  return pattern.size() >= 2 && static_cast<unsigned char>(pattern[0]) < 0x80 && pattern[1] == ':'
             ? 2
             : 0;
}

// Builds the program's search path for an argument into a fresh program, as
// its start-up builds it; nullptr when the argument cannot be its argument or
// the program would search nothing for it (a cut search path, a working
// directory that cannot be had): the program says those itself.
std::unique_ptr<ProgramData> ProgramSearchPathFor(const std::string& argument) {
  std::string command_line;
  if (!CommandLineText(argument, command_line)) {
    return nullptr;
  }
  auto program = std::make_unique<ProgramData>();
  BuildSearchSpec(*program, command_line.data());
  if (program->control.SearchSpecCut || program->control.CurrentDirectoryResult != NO_ERROR) {
    return nullptr;
  }
  return program;
}

// Opens the directory that the program's search path for `directory` (an
// argument naming a directory, or empty for the current one) reaches; not
// open when the program would search none there.
HostDirectory ProgramDirectory(const std::string& directory) {
  const std::unique_ptr<ProgramData> program = ProgramSearchPathFor(directory);
  HostDirectory opened;
  if (program == nullptr) {
    return opened;
  }
  SearchPath path;
  if (!ParseSearchPath(program->control.SearchSpec.data(), path)) {
    return opened;
  }
  const Drive* drive = FindDrive(CurrentPlatform(), path.drive);
  bool at_root = false;
  if (drive == nullptr ||
      ResolveHostDirectory(drive->host_root, path.directories, opened, at_root) != NO_ERROR) {
    return HostDirectory();
  }
  return opened;
}

}  // namespace

bool IsSwitchForm(std::string_view typed) {
  const std::size_t slash = typed.find('/');
  if (slash == std::string_view::npos) {
    return false;
  }
  const std::string_view part = typed.substr(0, slash);
  if (part.find_first_of("*?\\:") == std::string_view::npos ||
      part.find_first_of(" +") != std::string_view::npos) {
    return false;
  }
  std::string_view switches = typed.substr(slash);
  while (!switches.empty()) {
    if (switches.front() != '/') {
      return false;
    }
    switches.remove_prefix(1);
    std::size_t letters = 0;
    while (letters < switches.size() && IsLetterOrDigit(switches[letters])) {
      ++letters;
    }
    if (letters == 0) {
      return false;
    }
    switches.remove_prefix(letters);
  }
  return true;
}

HostArgumentResult ToProgramArgument(const std::string& typed, const Drive& drive,
                                     std::string& program_form) {
  program_form.clear();
  if (typed.empty()) {
    return HostArgumentResult::kAsTyped;
  }
  const HostDirectory root = OpenHostDirectory(drive.host_root);
  if (typed.front() == '/') {
    program_form = std::string(1, kOnlyDrive) + ':';
    return AppendProgramPath(typed, OpenHostDirectory(drive.host_root), false, root, true,
                             program_form);
  }
  if (typed.size() >= 3 && IsDriveLetter(typed[0]) && typed[1] == ':' && typed[2] == '/') {
    const char upper = UpperDriveLetter(typed[0]);
    program_form = std::string(1, upper) + ':';
    HostDirectory start =
        upper == kOnlyDrive ? OpenHostDirectory(drive.host_root) : HostDirectory();
    return AppendProgramPath(std::string_view(typed).substr(3), std::move(start), false, root, true,
                             program_form);
  }

  HostDirectory working;
  if (!drive.current_directory_missing) {
    working = OpenHostDirectory(JoinHostPath(drive.host_root, drive.current_directory));
  }
  const bool has_slash = typed.find('/') != std::string::npos;
  if (typed == "." || typed == ".." || typed.starts_with("./") || typed.starts_with("../") ||
      (has_slash && !IsSwitchForm(typed))) {
    return AppendProgramPath(typed, std::move(working), drive.current_directory_missing, root,
                             false, program_form);
  }
  // A bare name: only one that needs an alias is the host's; it names the
  // entry itself, a directory's included.
  if (!has_slash && typed.find('\\') == std::string::npos && EntryExists(working, typed)) {
    const std::string shown = ShownNameInUtf8(working, typed);
    if (shown != typed) {
      program_form = shown;
      return HostArgumentResult::kTranslated;
    }
  }
  return HostArgumentResult::kAsTyped;
}

HostArgumentResult NameUnreadableParts(const std::string& typed, std::string& program_form) {
  // What the lookups read stays for the program's first search.
  const ArgumentCheck check;
  std::string_view argument(typed);
  argument.remove_prefix(std::min(argument.find_first_not_of(' '), argument.size()));
  const std::size_t switches = SwitchesStart(argument);
  const std::string_view pattern = argument.substr(0, switches);
  const std::size_t prefix = DrivePrefixLength(pattern);
  std::string named(pattern.substr(0, prefix));
  // The parts so far, in the program's form, each followed by its '\'.
  std::string directory = named;
  std::string_view rest = pattern.substr(prefix);
  for (bool first = true;; first = false) {
    const std::size_t end = std::min(rest.find('\\'), rest.size());
    const std::string part(rest.substr(0, end));
    if (!first) {
      named += '\\';
    }
    if (!PassesScanner(part)) {
      const HostDirectory parent = ProgramDirectory(directory);
      if (!EntryExists(parent, part)) {
        program_form.clear();
        return HostArgumentResult::kNoSuchEntry;
      }
      named += ShownNameInUtf8(parent, part);
    } else {
      named += part;
    }
    if (end == rest.size()) {
      break;
    }
    rest.remove_prefix(end + 1);
    directory = named + '\\';
  }
  program_form = named;
  program_form += argument.substr(switches);
  return HostArgumentResult::kAsTyped;
}

bool NamesNoEntry(const std::string& program_form) {
  // What the search reads stays for the program's first search.
  const ArgumentCheck check;
  const std::string_view pattern =
      std::string_view(program_form).substr(0, SwitchesStart(program_form));
  std::string_view last = pattern.substr(DrivePrefixLength(pattern));
  if (const std::size_t slash = last.rfind('\\'); slash != std::string_view::npos) {
    last.remove_prefix(slash + 1);
  }
  if (last.empty() || HasWildcards(last)) {
    return false;
  }
  const std::unique_ptr<ProgramData> program = ProgramSearchPathFor(program_form);
  if (program == nullptr) {
    return false;
  }
  HDIR handle = HDIR_CREATE;
  FILEFINDBUF record{};
  USHORT count = 1;
  const USHORT result = DosFindFirst(program->control.SearchBuffer.data(), &handle,
                                     kSearchAttributes, &record, sizeof record, &count, 0);
  if (result == NO_ERROR) {
    DosFindClose(handle);
  }
  return result == ERROR_NO_MORE_FILES;
}
