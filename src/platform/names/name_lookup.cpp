// Name lookup in a directory's names: by host name, and by a name as the
// program gives it (its host form, its shown name or alias, or the code-page
// form of an aliased host name).
#include <string>
#include <string_view>

#include "platform/names/codepage.h"
#include "platform/names/short_names.h"
#include "platform/names/wildcard.h"

std::size_t DirectoryNames::Find(std::string_view host_name) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (host(i) == host_name) {
      return i;
    }
  }
  return entries_.size();
}

std::size_t DirectoryNames::Resolve(std::string_view name) const {
  const std::string host_form = CodePageToUtf8(name);
  const std::size_t none = entries_.size();
  // Shown names and aliases are unique ignoring case: at most one of each.
  std::size_t shown_as_is = none;
  std::size_t alias = none;
  std::size_t by_host_name = none;
  std::string code_page;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (host(i) == host_form) {
      return i;
    }
    const std::string_view shown_name = shown(i);
    if (!shown_name.empty() && MatchesPattern(name, shown_name)) {
      (entries_[i].aliased ? alias : shown_as_is) = i;
    } else if (entries_[i].aliased && (by_host_name == none || host(i) < host(by_host_name)) &&
               Utf8ToCodePage(host(i), code_page, kCodePageSubstitute) &&
               MatchesPattern(name, code_page)) {
      by_host_name = i;
    }
  }
  return shown_as_is != none ? shown_as_is : alias != none ? alias : by_host_name;
}
