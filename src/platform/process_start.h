// What the host gives the program when the process starts.
#pragma once

#include <string>
#include <vector>

#include "platform/os2types.h"

/// Where the command-line block stands: a segment and the offset in it.
struct CommandLineBlock {
  SEL environment = 0;
  USHORT offset = 0;
};

/// Builds the command-line block in a new segment: the program name, a zero
/// byte, the arguments joined by single spaces, a zero byte. Host text (UTF-8)
/// is turned into code-page text; a block that would pass 64 KB is cut.
/// Fails with 8 when the segment cannot be had.
USHORT BuildCommandLineBlock(const std::string& program_name,
                             const std::vector<std::string>& arguments, CommandLineBlock& block);
