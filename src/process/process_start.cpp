/*
 * Turns the argument list into a single StartRequest. A first pass looks for help alone; a second
 * reads the options and collects the remaining words; the checks after it settle version, terminal
 * use and the number of words. A remaining word is then put into the program's form and measured
 * in that form. The first failure returns at once through Refusal, so the order of the checks
 * decides which message a command line with several mistakes gets.
 */
#include "process/process_start.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/doscalls.h"
#include "platform/names/codepage.h"
#include "process/arguments_posix.h"

namespace {

constexpr std::string_view kSortOption = "--sort";
constexpr std::string_view kHostNamesOption = "--host-names";

// The keys as a message lists them: "name, ext, size or date".
std::string KeyList(std::span<const std::string_view> keys) {
  std::string list;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i != 0) {
      list += i + 1 == keys.size() ? " or " : ", ";
    }
    list += keys[i];
  }
  return list;
}

StartRequest Answer(StartAction action) {
  StartRequest request;
  request.action = action;
  return request;
}

// Starts from a fresh request, so options read before the refusal do not travel with the error.
StartRequest Refusal(std::string error) {
  StartRequest request = Answer(StartAction::kRefuse);
  request.error = std::move(error);
  return request;
}

// The bytes of the argument that the program's scanner keeps, in code-page
// text: up to the first space, '/' or '+'.
std::size_t ScannedLength(const std::string& argument) {
  std::string code_page;
  Utf8ToCodePage(argument, code_page, kCodePageSubstitute);
  // The explicit length 4 keeps the NUL in the set, so the scan stops there too. With no stop
  // character the search gives npos, the largest value, and min turns it into the whole length:
  // "*.c /p" counts 3, "*.c" also 3.
  return std::min(code_page.find_first_of(std::string_view(" /+\0", 4)), code_page.size());
}

}  // namespace

StartRequest ReadStartRequest(const std::vector<std::string>& arguments, const Drive& drive,
                              bool output_is_terminal,
                              std::span<const std::string_view> sort_keys) {
  // A separate pass, because the main loop returns at the first bad option: "--bad --help" still
  // shows the help.
  for (const std::string& word : arguments) {
    if (word == "--") {
      break;
    }
    if (word == "-h" || word == "--help") {
      return Answer(StartAction::kShowHelp);
    }
  }
  StartRequest request = Answer(output_is_terminal ? StartAction::kView : StartAction::kList);
  request.sort_key = sort_keys.front();
  bool version = false;
  bool options_ended = false;
  // Points into `arguments`, which stays unchanged for the whole call.
  std::vector<const std::string*> words;
  for (std::size_t k = 0; k < arguments.size(); ++k) {
    const std::string& word = arguments[k];
    // The empty test comes before front(), which needs a character; an empty word thus counts as
    // an argument. A lone "-" goes on to the unknown options.
    if (options_ended || word.empty() || word.front() != '-') {
      words.push_back(&word);
    } else if (word == "--") {
      options_ended = true;
    } else if (word == "-V" || word == "--version") {
      // Only noted here, so a bad option later on the line is still refused.
      version = true;
    } else if (word == kSortOption || word.starts_with(std::string(kSortOption) + '=')) {
      std::string_view key;
      if (word == kSortOption) {
        if (k + 1 == arguments.size()) {
          return Refusal("dirview: --sort needs a key: " + KeyList(sort_keys));
        }
        key = arguments[++k];
      } else {
        // Skips the name and the '=': for "--sort=size" the key starts at 7. "--sort=" gives an
        // empty key, which the lookup below judges like any other.
        key = std::string_view(word).substr(kSortOption.size() + 1);
      }
      if (std::find(sort_keys.begin(), sort_keys.end(), key) == sort_keys.end()) {
        return Refusal("dirview: unknown sort key " + QuotedForMessage(key) + " (" +
                       KeyList(sort_keys) + ")");
      }
      // A repeated --sort replaces the earlier key.
      request.sort_key = key;
    } else if (word == kHostNamesOption) {
      request.host_names = true;
    } else {
      return Refusal("dirview: unknown option " + QuotedForMessage(word) + " (see dirview --help)");
    }
  }
  if (version) {
    return Answer(StartAction::kShowVersion);
  }
  if (request.host_names && output_is_terminal) {
    return Refusal("dirview: " + std::string(kHostNamesOption) +
                   " is for the listing; standard output is a terminal");
  }
  if (words.size() > 1) {
    return Refusal("dirview: one argument at most; quote a pattern: dirview '*.c'");
  }
  if (!words.empty()) {
    const std::string& typed = *words.front();
    const std::string no_such = "dirview: no such file or directory: " + QuotedForMessage(typed);
    HostArgumentResult result = ToProgramArgument(typed, drive, request.argument);
    if (result == HostArgumentResult::kAsTyped) {
      result = NameUnreadableParts(typed, request.argument);
    }
    switch (result) {
      case HostArgumentResult::kNoSuchEntry:
        return Refusal(no_such);
      case HostArgumentResult::kNotADirectory:
        return Refusal("dirview: not a directory: " + QuotedForMessage(typed));
      case HostArgumentResult::kAsTyped:
      case HostArgumentResult::kTranslated:
        break;
    }
    // The program would keep the buffer's worth and lose the rest.
    if (ScannedLength(request.argument) > kLongestArgument) {
      return Refusal("dirview: the argument is longer than the " +
                     std::to_string(kLongestArgument) +
                     " bytes it may have: " + QuotedForMessage(typed));
    }
    // A host path has been checked part by part; a name in the program's form
    // that names nothing would be an empty list without a word.
    if (result == HostArgumentResult::kAsTyped && NamesNoEntry(request.argument)) {
      return Refusal(no_such);
    }
  }
  return request;
}
