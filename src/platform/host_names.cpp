#include "platform/host_names.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/codepage.h"

namespace {

constexpr std::string_view kForbiddenCharacters = "\"*+,/:;<=>?[\\]|";
constexpr char kSubstitute = '_';
constexpr char kTailMark = '~';

// An alias for a basis with tail number n, or empty when the tail alone does
// not fit the base's 8 characters.
std::string AliasWithTail(const AliasBasis& basis, unsigned n) {
  const std::string tail = kTailMark + std::to_string(n);
  if (tail.size() > kShortBaseLength) {
    return {};
  }
  std::string alias = basis.base.substr(0, kShortBaseLength - tail.size());
  alias += tail;
  if (!basis.extension.empty()) {
    alias += '.';
    alias += basis.extension;
  }
  return alias;
}

}  // namespace

bool IsShortNameCharacter(BYTE byte) {
  if (byte < 0x20 || byte == ' ' || byte == '.') {
    return false;
  }
  return kForbiddenCharacters.find(static_cast<char>(byte)) == std::string_view::npos;
}

bool IsValidShortName(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (base.empty() || base.size() > kShortBaseLength) {
    return false;
  }
  if (dot != std::string_view::npos &&
      (extension.empty() || extension.size() > kShortExtensionLength)) {
    return false;
  }
  const auto allowed = [](char c) { return IsShortNameCharacter(static_cast<BYTE>(c)); };
  return std::all_of(base.begin(), base.end(), allowed) &&
         std::all_of(extension.begin(), extension.end(), allowed);
}

std::string CodePageUpperText(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    c = static_cast<char>(CodePageUpper(static_cast<BYTE>(c)));
  }
  return upper;
}

bool EqualIgnoringCase(std::string_view left, std::string_view right) {
  if (left.size() != right.size()) {
    return false;
  }
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (CodePageUpper(static_cast<BYTE>(left[i])) != CodePageUpper(static_cast<BYTE>(right[i]))) {
      return false;
    }
  }
  return true;
}

AliasBasis MakeAliasBasis(std::string_view host_name) {
  std::string code_page;
  Utf8ToCodePage(host_name, code_page, kSubstitute);

  std::string cleaned;
  cleaned.reserve(code_page.size());
  for (const char c : code_page) {
    const BYTE byte = CodePageUpper(static_cast<BYTE>(c));
    if (byte == ' ' || (byte == '.' && cleaned.empty())) {
      continue;
    }
    cleaned += byte == '.' || IsShortNameCharacter(byte) ? static_cast<char>(byte) : kSubstitute;
  }

  AliasBasis basis;
  const std::size_t last_dot = cleaned.rfind('.');
  const std::string_view whole = cleaned;
  const std::string_view before = whole.substr(0, last_dot);
  for (const char c : before) {
    if (c != '.' && basis.base.size() < kShortBaseLength) {
      basis.base += c;
    }
  }
  if (last_dot != std::string::npos) {
    basis.extension = std::string(whole.substr(last_dot + 1, kShortExtensionLength));
  }
  if (basis.base.empty()) {
    basis.base = std::string(1, kSubstitute);
  }
  return basis;
}

std::vector<DirectoryName> NameDirectory(std::vector<std::string> host_names) {
  std::vector<DirectoryName> names(host_names.size());
  std::vector<std::size_t> to_alias;
  // Every alias holds a tail mark, so only shown names holding one can collide.
  std::unordered_set<std::string> taken;
  for (std::size_t i = 0; i < host_names.size(); ++i) {
    DirectoryName& name = names[i];
    name.host = std::move(host_names[i]);
    std::string code_page;
    if (Utf8ToCodePage(name.host, code_page, kSubstitute)) {
      name.code_page = std::move(code_page);
    }
    if (!name.code_page.empty() && IsValidShortName(name.code_page)) {
      name.shown = name.code_page;
      if (name.shown.find(kTailMark) != std::string::npos) {
        taken.insert(CodePageUpperText(name.shown));
      }
    } else {
      to_alias.push_back(i);
    }
  }
  if (to_alias.empty()) {
    return names;
  }

  std::sort(to_alias.begin(), to_alias.end(),
            [&names](std::size_t a, std::size_t b) { return names[a].host < names[b].host; });
  // The next tail to try for each basis, so that many names sharing a basis
  // do not each scan the tails already given.
  std::unordered_map<std::string, unsigned> next_tail;
  for (const std::size_t i : to_alias) {
    DirectoryName& name = names[i];
    const AliasBasis basis = MakeAliasBasis(name.host);
    unsigned& tail = next_tail.try_emplace(basis.base + '.' + basis.extension, 1).first->second;
    for (;; ++tail) {
      std::string alias = AliasWithTail(basis, tail);
      if (alias.empty()) {
        break;
      }
      if (taken.insert(alias).second) {
        name.shown = std::move(alias);
        name.aliased = true;
        ++tail;
        break;
      }
    }
  }
  return names;
}
