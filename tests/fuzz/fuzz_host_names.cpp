// Fuzzes the host name mapping and the pattern matcher. Input: host names
// separated by '/' (the one byte a name cannot hold); the first name is also
// used as a pattern against every shown name.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/names/codepage.h"
#include "platform/names/short_names.h"
#include "platform/names/wildcard.h"
#include "support/named_directory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::set<std::string> unique_names;
  std::size_t start = 0;
  while (start <= input.size()) {
    const std::size_t end = std::min(input.find('/', start), input.size());
    std::string name = input.substr(start, end - start);
    name.erase(std::remove(name.begin(), name.end(), '\0'), name.end());
    if (!name.empty() && name != "." && name != "..") {
      unique_names.insert(name);
    }
    start = end + 1;
  }
  const std::vector<std::string> names(unique_names.begin(), unique_names.end());
  std::vector<std::string> reversed(names.rbegin(), names.rend());

  const std::vector<DirectoryName> named = NameDirectory(names);
  const std::vector<DirectoryName> named_again = NameDirectory(reversed);
  if (named.size() != names.size() || named_again.size() != names.size()) {
    std::abort();
  }
  // Names shown as they are keep their case, and of names equal but for case
  // only one is: every shown name is a valid short name, unique in its
  // directory ignoring case.
  std::map<std::string, std::string> shown_by_host;
  std::set<std::string> shown_upper;
  for (const DirectoryName& entry : named) {
    if (!entry.shown.empty()) {
      if (!IsValidShortName(entry.shown) ||
          !shown_upper.insert(CodePageUpperText(entry.shown)).second) {
        std::abort();
      }
      shown_by_host[entry.host] = entry.shown;
    }
  }
  // The same directory gives the same names, whatever order it is read in.
  for (const DirectoryName& entry : named_again) {
    const auto found = shown_by_host.find(entry.host);
    if (!entry.shown.empty() && (found == shown_by_host.end() || found->second != entry.shown)) {
      std::abort();
    }
  }
  if (!names.empty()) {
    const std::string& pattern = names.front();
    for (const DirectoryName& entry : named) {
      MatchesPattern(pattern, entry.shown);
      MatchesPattern(pattern, entry.code_page);
    }
    // A pattern is at most as long as the search path; a name at most 255 bytes.
    MatchesPattern(input.substr(0, 128), input.substr(0, 255));
  }
  return 0;
}
