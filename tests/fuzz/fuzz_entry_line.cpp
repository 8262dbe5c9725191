// Fuzzes the name normalisation and the entry line on arbitrary 36-byte
// records: the line is always 42 characters and nothing outside the record
// and the line is touched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "list/directory_list.h"
#include "program_data.h"
#include "screen/entry_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < sizeof(FindRecord)) {
    return 0;
  }
  ProgramData program;
  FindRecord record;
  std::memcpy(&record, data, sizeof record);

  // The raw record as a search might deliver it, then normalised.
  FormatEntryLine(program, record);
  NormalizeEntryName(record);
  if (record.cchName != kNormalizedNameLength) {
    std::abort();
  }
  FormatEntryLine(program, record);
  if (std::memcmp(program.screen.LineBuffer.data(), record.achName, kNormalizedNameLength) != 0) {
    std::abort();
  }
  // Columns 12-13, 26, 35 and 41 are always spaces.
  for (const std::size_t column : {12, 13, 26, 35, 41}) {
    if (program.screen.LineBuffer[column] != ' ') {
      std::abort();
    }
  }
  return 0;
}
