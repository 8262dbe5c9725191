// The command line the program is started with, for tests that start it or
// build its search path.
#pragma once

#include <string>
#include <string_view>

/// The program name "DIRVIEW", a zero byte, the argument's bytes (zero bytes
/// among them kept) and two zero bytes.
inline std::string CommandLineFor(std::string_view argument) {
  std::string command_line("DIRVIEW", 8);
  command_line += argument;
  command_line.append(2, '\0');
  return command_line;
}
