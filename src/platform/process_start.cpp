#include "platform/process_start.h"

#include <cstring>

#include "platform/codepage.h"
#include "platform/doscalls.h"

namespace {
constexpr std::size_t kBlockLimit = 65536;
}

USHORT BuildCommandLineBlock(const std::string& program_name,
                             const std::vector<std::string>& arguments, CommandLineBlock& block) {
  std::string text;
  Utf8ToCodePage(program_name, text, '_');
  text += '\0';
  std::string argument;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i != 0) {
      text += ' ';
    }
    Utf8ToCodePage(arguments[i], argument, '_');
    text += argument;
  }
  // The block always ends in its zero byte, however long the arguments.
  if (text.size() + 1 > kBlockLimit) {
    text.resize(kBlockLimit - 1);
  }
  text += '\0';
  SEL sel = 0;
  const USHORT result = DosAllocSeg(static_cast<USHORT>(text.size() % kBlockLimit), &sel, 0);
  if (result != NO_ERROR) {
    return result;
  }
  std::memcpy(MAKEP(sel, 0), text.data(), text.size());
  block.environment = sel;
  block.offset = 0;
  return NO_ERROR;
}
