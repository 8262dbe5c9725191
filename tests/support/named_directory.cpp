/*
 * Passes a directory's host names through one DirectoryNames and copies each result out by index.
 */
#include "support/named_directory.h"

#include "platform/names/codepage.h"
#include "platform/names/short_names.h"

std::vector<DirectoryName> NameDirectory(const std::vector<std::string>& host_names) {
  DirectoryNames names;
  for (const std::string& host_name : host_names) {
    names.Add(host_name);
  }
  // Aliases are assigned once, after the last name is added and before any shown name is read.
  names.AssignAliases();
  std::vector<DirectoryName> named(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    named[i].host = std::string(names.host(i));
    if (!Utf8ToCodePage(named[i].host, named[i].code_page, kCodePageSubstitute)) {
      named[i].code_page.clear();
    }
    named[i].shown = std::string(names.shown(i));
    named[i].aliased = names.aliased(i);
  }
  return named;
}
