#include "control/search_spec.h"

#include <algorithm>
#include <string_view>

#include "platform/doscalls.h"

namespace {

// The program name and the spaces after it are looked for in this many bytes.
constexpr USHORT kCommandScanLimit = 128;
constexpr USHORT kDriveOffset = 0x40;

// Appends one byte to SearchSpec, keeping room for the terminator; a byte that
// does not fit marks the path as cut.
void PutPathByte(ControlData& control, USHORT& path, CHAR byte) {
  if (path + 1 < kSearchSpecSize) {
    control.SearchSpec[path++] = byte;
  } else {
    control.SearchSpecCut = true;
  }
}

void TerminatePath(ControlData& control, USHORT path) {
  control.SearchSpec[std::min<USHORT>(path, kSearchSpecSize - 1)] = '\0';
}

}  // namespace

USHORT CaptureArgument(ProgramData& program, const CHAR* command_line) {
  ControlData& control = program.control;
  USHORT examined = 0;
  std::size_t i = 0;
  while (examined < kCommandScanLimit && command_line[i] != '\0') {
    ++i;
    ++examined;
  }
  if (examined == kCommandScanLimit) {
    return 0;  // a name this long leaves no argument to find
  }
  ++i;
  ++examined;
  while (examined < kCommandScanLimit && command_line[i] == ' ') {
    ++i;
    ++examined;
  }
  if (examined == kCommandScanLimit) {
    return 0;
  }
  USHORT count = 0;
  while (count < kArgumentSize) {
    const CHAR c = command_line[i + count];
    if (c == '\0' || c == ' ' || c == '/' || c == '+') {
      break;
    }
    control.ArgumentText[count++] = c;
  }
  return count;
}

void UppercaseArgument(ProgramData& program) {
  ControlData& control = program.control;
  for (USHORT i = 0; i < control.ArgumentLength; ++i) {
    CHAR& c = control.ArgumentText[i];
    if (c >= 'a' && c <= 'z') {
      c = static_cast<CHAR>(c - 0x20);
    }
  }
}

BuildPosition ResolveDrive(ProgramData& program) {
  ControlData& control = program.control;
  BuildPosition position;
  if (control.ArgumentLength >= 2 && control.ArgumentText[1] == ':') {
    const CHAR letter = control.ArgumentText[0];
    control.SearchSpec[0] = letter;
    control.DriveNumber = static_cast<BYTE>(static_cast<BYTE>(letter) - kDriveOffset);
    position.argument = 2;
  } else {
    DosQCurDisk(&control.DriveNumber, &control.DriveMap);
    control.SearchSpec[0] =
        static_cast<CHAR>(static_cast<BYTE>(control.DriveNumber + kDriveOffset));
  }
  position.path = 1;
  return position;
}

BuildPosition ResolveDirectory(ProgramData& program, BuildPosition position) {
  ControlData& control = program.control;
  const USHORT rest = position.argument;
  const bool absolute = control.ArgumentLength > rest && control.ArgumentText[rest] == '\\';
  USHORT path = position.path;
  if (!absolute) {
    control.CurrentDirectoryResult = DosQCurDir(
        control.DriveNumber, control.CurrentDirectory.data(), &control.CurrentDirectoryLength);
    if (control.CurrentDirectoryResult == ERROR_BUFFER_OVERFLOW) {
      // The directory does not fit even as aliases: searching the root in its
      // place would list the wrong thing.
      control.SearchSpecCut = true;
    }
    PutPathByte(control, path, ':');
    PutPathByte(control, path, '\\');
    // The length word may say more than the buffer holds after a failed query.
    const USHORT limit = std::min(control.CurrentDirectoryLength, kCurrentDirectorySize);
    for (USHORT i = 0; i < limit && control.CurrentDirectory[i] != '\0'; ++i) {
      PutPathByte(control, path, control.CurrentDirectory[i]);
    }
    if (control.SearchSpec[path - 1] != '\\') {
      PutPathByte(control, path, '\\');
    }
    TerminatePath(control, path);
    return BuildPosition{rest, path};
  }
  USHORT last = rest;
  for (USHORT i = rest; i < control.ArgumentLength; ++i) {
    if (control.ArgumentText[i] == '\\') {
      last = i;
    }
  }
  PutPathByte(control, path, ':');
  if (last - rest >= 2) {
    for (USHORT i = rest; i <= last; ++i) {
      PutPathByte(control, path, control.ArgumentText[i]);
    }
    TerminatePath(control, path);
    return BuildPosition{static_cast<USHORT>(last + 1), path};
  }
  PutPathByte(control, path, '\\');
  TerminatePath(control, path);
  return BuildPosition{static_cast<USHORT>(rest + 1), path};
}

void AppendPattern(ProgramData& program, BuildPosition position) {
  ControlData& control = program.control;
  USHORT path = position.path;
  const bool has_pattern = control.ArgumentLength > position.argument;
  // With its terminator, a pattern of more than 128 bytes is no pattern.
  const bool too_long = control.ArgumentLength - position.argument + 1 > kArgumentSize;
  if (has_pattern && !too_long) {
    for (USHORT i = position.argument; i < control.ArgumentLength; ++i) {
      PutPathByte(control, path, control.ArgumentText[i]);
    }
  }
  // A relative path ending in a backslash ('SUB\') names a directory, as an
  // absolute one does: its entries are searched for.
  if (!has_pattern || too_long || control.ArgumentText[control.ArgumentLength - 1] == '\\') {
    for (const char c : std::string_view(kAllEntries)) {
      PutPathByte(control, path, c);
    }
  }
  TerminatePath(control, path);
}

void BuildSearchSpec(ProgramData& program, const CHAR* command_line) {
  program.control.ArgumentLength =
      command_line == nullptr ? 0 : CaptureArgument(program, command_line);
  UppercaseArgument(program);
  BuildPosition position = ResolveDrive(program);
  position = ResolveDirectory(program, position);
  AppendPattern(program, position);
  PublishSearchSpec(program);
}

void PublishSearchSpec(ProgramData& program) {
  ControlData& control = program.control;
  USHORT column = 0;
  while (column < kRowLength && control.SearchSpec[column] != '\0') {
    control.PathRow[column] = control.SearchSpec[column];
    ++column;
  }
  if (column == kRowLength && control.SearchSpec[column] != '\0') {
    control.PathRow[kRowLength - 1] = kCutMarker;
  }
  if (control.SearchSpecCut) {
    control.SearchBuffer.fill('\0');
  } else {
    control.SearchBuffer = control.SearchSpec;
  }
}
