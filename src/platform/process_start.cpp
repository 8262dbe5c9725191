/*
 * Turns the command-line words into a start request, and packs a program name and an argument into
 * a memory segment as two zero-terminated code-page strings. ReadStartRequest settles help,
 * options and the word count before it converts the one remaining word against the drive.
 * BuildCommandLineBlock allocates through a platform service, so a platform must be installed
 * before it runs.
 */
#include "platform/process_start.h"

#include <array>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/codepage.h"
#include "platform/doscalls.h"
#include "platform/arguments_posix.h"

namespace {

constexpr std::size_t kBlockLimit = 65536;
constexpr std::string_view kSortOption = "--sort=";

constexpr std::array<std::pair<std::string_view, ListingSortKey>, 4> kSortKeys{{
    {"name", ListingSortKey::kName},
    {"ext", ListingSortKey::kExtension},
    {"size", ListingSortKey::kSize},
    {"date", ListingSortKey::kDateTime},
}};

StartRequest Answer(StartAction action) {
  StartRequest request;
  request.action = action;
  return request;
}

StartRequest Refusal(std::string error) {
  StartRequest request = Answer(StartAction::kRefuse);
  request.error = std::move(error);
  return request;
}

}  // namespace

StartRequest ReadStartRequest(const std::vector<std::string>& arguments, const Drive& drive,
                              bool output_is_terminal) {
  // Help is looked for in a pass of its own so that it wins over errors: '--bad --help' shows
  // help. After '--', '-h' is an ordinary word.
  for (const std::string& word : arguments) {
    if (word == "--") {
      break;
    }
    if (word == "-h" || word == "--help") {
      return Answer(StartAction::kShowHelp);
    }
  }
  StartRequest request = Answer(output_is_terminal ? StartAction::kView : StartAction::kList);
  bool version = false;
  bool sort_given = false;
  bool options_ended = false;
  std::vector<const std::string*> words;
  for (const std::string& word : arguments) {
    // The empty test must precede front(), which is undefined on an empty string; an empty word
    // therefore counts as an argument.
    if (options_ended || word.empty() || word.front() != '-') {
      words.push_back(&word);
    } else if (word == "--") {
      options_ended = true;
    } else if (word == "-V" || word == "--version") {
      version = true;
    } else if (word.starts_with(kSortOption)) {
      const std::string_view key = std::string_view(word).substr(kSortOption.size());
      bool known = false;
      for (const auto& [name, sort_key] : kSortKeys) {
        if (key == name) {
          request.sort = sort_key;
          known = true;
        }
      }
      if (!known) {
        return Refusal("dirview: unknown sort key '" + std::string(key) +
                       "' (name, ext, size or date)");
      }
      sort_given = true;
    } else {
      return Refusal("dirview: unknown option '" + word + "' (see dirview --help)");
    }
  }
  // Tested after the loop, so an unknown option is still refused beside --version, while surplus
  // words are not.
  if (version) {
    return Answer(StartAction::kShowVersion);
  }
  if (words.size() > 1) {
    return Refusal("dirview: one argument at most; quote a pattern: dirview '*.c'");
  }
  if (sort_given && output_is_terminal) {
    return Refusal(
        "dirview: --sort is for the listing on standard output; on the terminal the keys F1 to "
        "F4 sort");
  }
  if (!words.empty()) {
    const std::string& typed = *words.front();
    if (ToProgramArgument(typed, drive, request.argument) == HostArgumentResult::kRefused) {
      return Refusal("dirview: no such file or directory: '" + typed + "'");
    }
    // An empty conversion falls back to the word as typed.
    if (request.argument.empty()) {
      request.argument = typed;
    }
  }
  return request;
}

USHORT BuildCommandLineBlock(const std::string& program_name, const std::string& argument,
                             CommandLineBlock& block) {
  std::string text;
  Utf8ToCodePage(program_name, text, '_');
  text += '\0';
  std::string code_page;
  Utf8ToCodePage(argument, code_page, '_');
  text += code_page;
  // The block always ends in its zero byte, however long the argument.
  if (text.size() + 1 > kBlockLimit) {
    // Cutting to 65535 bytes leaves room for the final zero, which brings the block to exactly
    // 65536.
    text.resize(kBlockLimit - 1);
  }
  text += '\0';
  SEL sel = 0;
  // USHORT ends at 65535, so a full block of 65536 bytes is requested as size 0; text holds at
  // least its two zeros, so 0 cannot mean an empty block here.
  const USHORT result = DosAllocSeg(static_cast<USHORT>(text.size() % kBlockLimit), &sel, 0);
  if (result != NO_ERROR) {
    return result;
  }
  std::memcpy(MAKEP(sel, 0), text.data(), text.size());
  block.environment = sel;
  block.offset = 0;
  return NO_ERROR;
}
