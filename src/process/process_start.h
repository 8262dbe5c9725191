// What the host process makes of its command line: the host's own options
// and the argument in the program's form (the command-line block the program
// reads is the platform's, platform/command_line.h).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_line.h"
#include "platform/os2types.h"
#include "platform/platform.h"

/// What the process is to do with its command line.
enum class StartAction {
  /// The viewer on the terminal.
  kView,
  /// The listing on standard output, which is not a terminal.
  kList,
  kShowHelp,
  kShowVersion,
  /// A line on standard error and an end with kUsageErrorStatus.
  kRefuse,
};

/// The status of a command line that is refused.
inline constexpr int kUsageErrorStatus = 2;

/// The longest argument the program's argument buffer holds whole, in
/// code-page bytes up to the first space, '/' or '+'.
inline constexpr std::size_t kLongestArgument = 127;

/// The host's reading of the command line.
struct StartRequest {
  StartAction action = StartAction::kView;
  /// The program's argument (UTF-8), host paths turned into its form; empty
  /// when none was given.
  std::string argument;
  /// The key of --sort, one of the keys the reading was given: the order of
  /// the listing on standard output, or of the viewer's first page; the
  /// first key when --sort was not given.
  std::string sort_key;
  /// --host-names: each entry line of the listing followed by a tab and the
  /// entry's host name.
  bool host_names = false;
  /// For kRefuse: the one line to say, without its line end.
  std::string error;
};

/// Reads the arguments after the program name: -h or --help wins over
/// everything else before '--'; then -V or --version; --sort=KEY or --sort KEY
/// (KEY one of `sort_keys`, at least one); --host-names, refused when
/// standard output is a terminal; '--' ends the options; any other word
/// starting with '-' is an unknown option. At most one argument, which goes through
/// ToProgramArgument with drive C: `drive`, and when it is in the program's
/// form through NameUnreadableParts and NamesNoEntry on the installed
/// platform, whose drive C: `drive` must be. Refused, each with one line that
/// quotes what was typed: an unknown option or sort key, --sort without a key,
/// a second argument, a host path with a missing component or a file used as a
/// directory, an argument whose program form does not fit the program's
/// argument buffer (kLongestArgument), and one in the program's form with a
/// part its scanner could not read that names no entry, or whose exact last
/// part names nothing.
StartRequest ReadStartRequest(const std::vector<std::string>& arguments, const Drive& drive,
                              bool output_is_terminal, std::span<const std::string_view> sort_keys);
