// The command-line block the program reads at its start: the program name and
// the argument, each ending in a zero byte, in a segment of its own.
#pragma once

#include <string>

#include "platform/os2types.h"

/// Where the command-line block stands: a segment and the offset in it.
struct CommandLineBlock {
  SEL environment = 0;
  USHORT offset = 0;
};

/// Builds the command-line block in a new segment: the program name, a zero
/// byte, the argument, a zero byte. Host text (UTF-8) is turned into code-page
/// text; a block that would pass 64 KB is cut. Fails with 8 when the segment
/// cannot be had.
USHORT BuildCommandLineBlock(const std::string& program_name, const std::string& argument,
                             CommandLineBlock& block);
