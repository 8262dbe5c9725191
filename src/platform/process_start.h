// What the host gives the program when the process starts: the host's own
// options, the argument in the program's form and the command-line block.
#pragma once

#include <string>
#include <vector>

#include "platform/os2types.h"
#include "platform/platform.h"

/// Where the command-line block stands: a segment and the offset in it.
struct CommandLineBlock {
  SEL environment = 0;
  USHORT offset = 0;
};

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

/// The order of the listing on standard output.
enum class ListingSortKey { kName, kExtension, kSize, kDateTime };

/// The status of a command line that is refused.
inline constexpr int kUsageErrorStatus = 2;

/// The host's reading of the command line.
struct StartRequest {
  StartAction action = StartAction::kView;
  /// The program's argument (UTF-8), host paths turned into its form; empty
  /// when none was given.
  std::string argument;
  ListingSortKey sort = ListingSortKey::kName;
  /// For kRefuse: the one line to say, without its line end.
  std::string error;
};

/// Reads the arguments after the program name: -h or --help wins over
/// everything else before '--'; then -V or --version; --sort=name|ext|size|date
/// for the listing, refused when standard output is a terminal; '--' ends the
/// options; any other word starting with '-' is an unknown option. At most one
/// argument, which goes through ToProgramArgument with drive C: `drive`; a
/// host path the program could not read is refused.
StartRequest ReadStartRequest(const std::vector<std::string>& arguments, const Drive& drive,
                              bool output_is_terminal);

/// Builds the command-line block in a new segment: the program name, a zero
/// byte, the argument, a zero byte. Host text (UTF-8) is turned into code-page
/// text; a block that would pass 64 KB is cut. Fails with 8 when the segment
/// cannot be had.
USHORT BuildCommandLineBlock(const std::string& program_name, const std::string& argument,
                             CommandLineBlock& block);
