// Fuzzes the way from the command line to the search path: arbitrary
// argument bytes against an arbitrary current directory of any length.
// Input: two bytes of current-directory length, that many bytes of current
// directory ('/'-separated host names), then the argument bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "control/search_spec.h"
#include "fuzz/fuzz_platform.h"
#include "program_data.h"
#include "support/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  const std::size_t directory_length = std::min<std::size_t>(size - 2, data[0] | data[1] << 8);
  std::string current(reinterpret_cast<const char*>(data + 2), directory_length);
  current.erase(std::remove(current.begin(), current.end(), '\0'), current.end());
  FuzzPlatform fuzz_platform;
  fuzz_platform.platform.drives['C'].current_directory = current;

  const std::string command_line = CommandLineFor(std::string_view(
      reinterpret_cast<const char*>(data + 2 + directory_length), size - 2 - directory_length));

  ProgramData program;
  BuildSearchSpec(program, command_line.c_str());
  if (program.control.ArgumentLength > kArgumentSize) {
    std::abort();
  }

  const auto& control = program.control;
  if (std::memchr(control.SearchSpec.data(), '\0', kSearchSpecSize) == nullptr ||
      std::memchr(control.SearchBuffer.data(), '\0', kSearchSpecSize) == nullptr) {
    std::abort();
  }
  // The path row shows the search path and spaces, cut with the marker.
  const std::size_t length = std::strlen(control.SearchSpec.data());
  for (std::size_t column = 0; column < kRowLength; ++column) {
    const char expected = column < length ? control.SearchSpec[column] : ' ';
    const bool marker = column == kRowLength - 1 && length > kRowLength;
    if (control.PathRow[column] != (marker ? kCutMarker : expected)) {
      std::abort();
    }
  }
  return 0;
}
