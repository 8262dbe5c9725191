// Turning the command-line argument into the search path: drive letter,
// colon, absolute directory ending in a backslash, and a file pattern.
#pragma once

#include "program_data.h"

/// Where building has got to: the next argument character to read and the
/// next SearchSpec byte to write.
struct BuildPosition {
  USHORT argument = 0;
  USHORT path = 0;
};

/// Builds the search path from the command line (null: no argument): the
/// argument is captured and raised, the drive, directory and pattern are
/// written, and the path is published to PathRow and the search buffer. A
/// path that does not fit is cut and leaves the search buffer empty.
void BuildSearchSpec(ProgramData& program, const CHAR* command_line);

/// Copies the first token after the program name (ended by a zero byte, a
/// space, "/" or "+", at most 128 characters) into ArgumentText and returns
/// its length. The command line is the program name, a zero byte, the
/// argument text and a zero byte.
USHORT CaptureArgument(ProgramData& program, const CHAR* command_line);

/// Raises "a" to "z" in the argument to upper case; other bytes stay.
void UppercaseArgument(ProgramData& program);

/// Takes a leading "X:" as the drive (unchecked), or else the current drive,
/// and writes the letter into SearchSpec.
BuildPosition ResolveDrive(ProgramData& program);

/// Writes the absolute directory, ending in a backslash, after the drive: the
/// drive's current directory for a relative argument, else the argument's
/// directory part. Returns where the pattern starts.
BuildPosition ResolveDirectory(ProgramData& program, BuildPosition position);

/// Appends the pattern, or "*.*" when there is none, and the zero byte.
void AppendPattern(ProgramData& program, BuildPosition position);

/// Copies SearchSpec into PathRow (cut at 80 columns with the marker 0x10 in
/// the last) and into the search buffer; a path that did not fit its buffer
/// leaves the search buffer empty, so the search finds nothing.
void PublishSearchSpec(ProgramData& program);
