/*
 * Converts the argument to the code page and puts it behind the fixed program name as two
 * zero-terminated strings, then copies the result into a new segment. The text is finished before
 * anything is allocated, so a refused argument takes no segment.
 */
#include "platform/command_line.h"

#include <cstddef>
#include <cstring>

#include "platform/doscalls.h"
#include "platform/names/codepage.h"

namespace {

/// A segment's size: the block never passes it.
constexpr std::size_t kBlockLimit = 65536;

}  // namespace

bool CommandLineText(const std::string& argument, std::string& text) {
  std::string code_page;
  if (!Utf8ToCodePage(argument, code_page, '\0')) {
    text.clear();
    return false;
  }
  // sizeof counts the literal's own zero, so this copies 8 bytes, separator included.
  text.assign(kCommandLineProgramName, sizeof kCommandLineProgramName);
  text += code_page;
  // The block always ends in its zero byte, however long the argument.
  if (text.size() + 1 > kBlockLimit) {
    text.resize(kBlockLimit - 1);
  }
  text += '\0';
  return true;
}

USHORT BuildCommandLineBlock(const std::string& argument, CommandLineBlock& block) {
  std::string text;
  if (!CommandLineText(argument, text)) {
    return ERROR_INVALID_PARAMETER;
  }
  SEL sel = 0;
  // A full 65536-byte text gives 0 here, which DosAllocSeg takes as 64 KB.
  const USHORT result = DosAllocSeg(static_cast<USHORT>(text.size() % kBlockLimit), &sel, 0);
  if (result != NO_ERROR) {
    return result;
  }
  std::memcpy(MAKEP(sel, 0), text.data(), text.size());
  block.environment = sel;
  block.offset = 0;
  return NO_ERROR;
}
