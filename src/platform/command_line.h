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

/// The program name the block always gives. The program reads nothing from
/// it, and a short one leaves the argument its whole buffer whatever name the
/// host started the program by.
inline constexpr char kCommandLineProgramName[] = "DIRVIEW";

/// The bytes of the command-line block for an argument (UTF-8): the program
/// name, a zero byte, the argument in the code page and a zero byte, cut to
/// 64 KB with the last zero byte kept. False, and `text` empty, when the
/// argument holds a character the code page lacks or bytes that are not
/// UTF-8: no argument is turned into another name.
bool CommandLineText(const std::string& argument, std::string& text);

/// Builds the command-line block of CommandLineText in a new segment. Fails
/// with 87 for an argument the code page cannot hold, and with 8 when the
/// segment cannot be had.
USHORT BuildCommandLineBlock(const std::string& argument, CommandLineBlock& block);
