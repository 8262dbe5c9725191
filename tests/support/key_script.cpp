/*
 * Turns a text script into ScriptedKey values. ParseKeyScript cuts the script at spaces and hands
 * each piece to ParseScriptedKey, which strips modifier prefixes and then tries named keys, Space,
 * function keys and finally a single UTF-8 character. One bad piece empties the whole result.
 */
#include "support/key_script.h"

#include <cstddef>

namespace {

bool DecodeSingleCharacter(std::string_view text, char32_t& c) {
  if (text.empty()) {
    return false;
  }
  const auto lead = static_cast<unsigned char>(text[0]);
  // The lead byte tells how long the character is, and the text must be exactly that long, so
  // unknown words are rejected here. "é" is C3 A9: 0x03 << 6 | 0x29 gives 0xE9.
  std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
  if (text.size() != length) {
    return false;
  }
  c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
  for (std::size_t i = 1; i < length; ++i) {
    c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  }
  return true;
}

}  // namespace

bool ParseScriptedKey(std::string_view name, ScriptedKey& key) {
  key = ScriptedKey{};
  for (;;) {
    // A prefix counts only when something follows it, so "Ctrl--" is Ctrl with a minus sign.
    if (name.size() > 6 && name.starts_with("Shift-")) {
      key.shift = true;
      name.remove_prefix(6);
    } else if (name.size() > 5 && name.starts_with("Ctrl-")) {
      key.ctrl = true;
      name.remove_prefix(5);
    } else if (name.size() > 4 && name.starts_with("Alt-")) {
      key.alt = true;
      name.remove_prefix(4);
    } else {
      break;
    }
  }
  for (const std::string_view known : kScriptKeyNames) {
    if (known == name) {
      // The view is taken from the constant table, not from the script, so the key stays valid
      // after the script's text is gone.
      key.name = known;
      return true;
    }
  }
  if (name == "Space") {
    key.character = U' ';
    return true;
  }
  // A lone "F" is too short for this branch and is read as a letter below.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    int number = 0;
    for (const char digit : name.substr(1)) {
      if (digit < '0' || digit > '9') {
        return false;
      }
      number = number * 10 + (digit - '0');
    }
    if (number < 1 || number > 12) {
      return false;
    }
    key.function = number;
    return true;
  }
  char32_t c = 0;
  if (!DecodeSingleCharacter(name, c)) {
    return false;
  }
  // Ctrl with a letter is the control character whatever its case.
  if (key.ctrl && c >= U'A' && c <= U'Z') {
    c += U'a' - U'A';
  }
  key.character = c;
  return true;
}

bool ParseKeyScript(std::string_view script, std::vector<ScriptedKey>& keys) {
  keys.clear();
  std::size_t start = 0;
  while (start < script.size()) {
    const std::size_t end = script.find(' ', start);
    const std::size_t stop = end == std::string_view::npos ? script.size() : end;
    // Leading or repeated spaces give empty pieces, which are skipped.
    if (stop > start) {
      ScriptedKey key;
      if (!ParseScriptedKey(script.substr(start, stop - start), key)) {
        keys.clear();
        return false;
      }
      keys.push_back(key);
    }
    start = stop + 1;
  }
  return true;
}
