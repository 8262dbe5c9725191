// Key scripts as tests write them, one text form for the unit tests' scripted
// host and the end-to-end harness's terminal: key names separated by spaces,
// "PgDn F9 Esc".
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

/// One key of a script.
struct ScriptedKey {
  /// The named key as written ("PgUp", "Esc", ...); empty for a function key
  /// or a character.
  std::string_view name;
  /// 1 to 12 for F1 to F12, 0 otherwise.
  int function = 0;
  /// The character of a single-character key ("a", "é", "Space" is ' ');
  /// 0 for a named or function key. With Ctrl a capital letter is lower case.
  char32_t character = 0;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

/// The named keys a script may use: PgUp PgDn Home End Up Down Left Right
/// Insert Delete Enter Tab Backspace Esc.
inline constexpr std::string_view kScriptKeyNames[] = {
    "PgUp",  "PgDn",   "Home",   "End",   "Up",  "Down",      "Left",
    "Right", "Insert", "Delete", "Enter", "Tab", "Backspace", "Esc"};

/// One key by name: a named key, Space, F1-F12 or any single character
/// (UTF-8), each optionally after Shift-, Ctrl- or Alt- ("Ctrl-C",
/// "Shift-F1"). False when the name is unknown.
bool ParseScriptedKey(std::string_view name, ScriptedKey& key);

/// Every key of a script, names separated by spaces. False (and no keys) when
/// a name is unknown.
bool ParseKeyScript(std::string_view script, std::vector<ScriptedKey>& keys);

/// Every key of a script, each turned into a key of its consumer by
/// `convert` (bool(const ScriptedKey&, Key&)). False (and no keys) when a name
/// is unknown or a key does not convert.
template <typename Key, typename Convert>
bool ConvertKeyScript(std::string_view script, Convert convert, std::vector<Key>& keys) {
  std::vector<ScriptedKey> scripted;
  keys.clear();
  if (!ParseKeyScript(script, scripted)) {
    return false;
  }
  std::vector<Key> converted(scripted.size());
  for (std::size_t i = 0; i < scripted.size(); ++i) {
    if (!convert(scripted[i], converted[i])) {
      return false;
    }
  }
  keys = std::move(converted);
  return true;
}
