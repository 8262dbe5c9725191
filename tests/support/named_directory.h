// A directory's names one by one as strings, for tests and fuzzers that check
// what DirectoryNames shows.
#pragma once

#include <string>
#include <vector>

/// One entry name of a directory, as the host has it and as the program sees it.
struct DirectoryName {
  std::string host;
  /// The host name in the code page; empty when it does not convert exactly.
  std::string code_page;
  /// The shown name, as DirectoryNames gives it.
  std::string shown;
  bool aliased = false;
};

/// Names every entry of one directory, in the order given, as DirectoryNames
/// does.
std::vector<DirectoryName> NameDirectory(const std::vector<std::string>& host_names);
