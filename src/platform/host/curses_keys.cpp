/*
 * Turns a curses key code into a key name and a single modifier. Three sources are tried in turn:
 * arithmetic on the function key range, a table of fixed codes, and the name curses gives a code
 * above KEY_MAX. The outputs are written only on a match, so after false they hold what the caller
 * put there.
 */
#include "platform/host/curses_keys.h"

#include <curses.h>

#include <array>
#include <string_view>

namespace {

struct CodeEntry {
  int code;
  KeyName key;
  KeyModifier modifier;
};

// The array size must equal the number of rows: a spare row would be zeroed and would match code
// 0.
const std::array<CodeEntry, 29> kCodes = {{
    {KEY_PPAGE, KeyName::kPageUp, KeyModifier::kNone},
    {KEY_NPAGE, KeyName::kPageDown, KeyModifier::kNone},
    {KEY_HOME, KeyName::kHome, KeyModifier::kNone},
    {KEY_END, KeyName::kEnd, KeyModifier::kNone},
    {KEY_UP, KeyName::kUp, KeyModifier::kNone},
    {KEY_DOWN, KeyName::kDown, KeyModifier::kNone},
    {KEY_LEFT, KeyName::kLeft, KeyModifier::kNone},
    {KEY_RIGHT, KeyName::kRight, KeyModifier::kNone},
    {KEY_IC, KeyName::kInsert, KeyModifier::kNone},
    {KEY_DC, KeyName::kDelete, KeyModifier::kNone},
    {KEY_BACKSPACE, KeyName::kBackspace, KeyModifier::kNone},
    {KEY_ENTER, KeyName::kKeypadEnter, KeyModifier::kNone},
    {KEY_BTAB, KeyName::kTab, KeyModifier::kShift},
    // The keypad's corners, and the names some terminals give Home and End.
    {KEY_A1, KeyName::kHome, KeyModifier::kNone},
    {KEY_A3, KeyName::kPageUp, KeyModifier::kNone},
    {KEY_C1, KeyName::kEnd, KeyModifier::kNone},
    {KEY_C3, KeyName::kPageDown, KeyModifier::kNone},
    {KEY_FIND, KeyName::kHome, KeyModifier::kNone},
    {KEY_SELECT, KeyName::kEnd, KeyModifier::kNone},
    // Shifted keys with codes of their own.
    {KEY_SPREVIOUS, KeyName::kPageUp, KeyModifier::kShift},
    {KEY_SNEXT, KeyName::kPageDown, KeyModifier::kShift},
    {KEY_SHOME, KeyName::kHome, KeyModifier::kShift},
    {KEY_SEND, KeyName::kEnd, KeyModifier::kShift},
    {KEY_SR, KeyName::kUp, KeyModifier::kShift},
    {KEY_SF, KeyName::kDown, KeyModifier::kShift},
    {KEY_SLEFT, KeyName::kLeft, KeyModifier::kShift},
    {KEY_SRIGHT, KeyName::kRight, KeyModifier::kShift},
    {KEY_SIC, KeyName::kInsert, KeyModifier::kShift},
    {KEY_SDC, KeyName::kDelete, KeyModifier::kShift},
}};

// Extended key names ("kUP5"): the key, then a digit for the modifiers held
// (2 Shift, 3 Alt, 4 Shift+Alt, 5 Ctrl, 6 Shift+Ctrl, 7 Alt+Ctrl).
struct NameEntry {
  std::string_view name;
  KeyName key;
};

constexpr std::array<NameEntry, 10> kExtendedNames = {{
    {"kUP", KeyName::kUp},
    {"kDN", KeyName::kDown},
    {"kLFT", KeyName::kLeft},
    {"kRIT", KeyName::kRight},
    {"kHOM", KeyName::kHome},
    {"kEND", KeyName::kEnd},
    {"kPRV", KeyName::kPageUp},
    {"kNXT", KeyName::kPageDown},
    {"kIC", KeyName::kInsert},
    {"kDC", KeyName::kDelete},
}};

// Only one modifier can be reported, so combinations are reduced: '4' (Shift+Alt) gives Alt, '6'
// and '7' give Ctrl. The default case relies on the caller having checked that the digit lies
// between '2' and '7'.
KeyModifier ModifierOfDigit(char digit) {
  switch (digit) {
    case '2':
      return KeyModifier::kShift;
    case '3':
    case '4':
      return KeyModifier::kAlt;
    default:
      return KeyModifier::kCtrl;
  }
}

constexpr int kFunctionKeysPerModifier = 12;

}  // namespace

bool NamedKeyOfCursesKey(int code, KeyName& key, KeyModifier& modifier) {
  // xterm's numbering: F13-F24 are Shift+F1-F12, F25-F36 Ctrl, F37-F48
  // Ctrl+Shift, F49-F60 Alt.
  if (code >= KEY_F(1) && code <= KEY_F(60)) {
    // For KEY_F(27) the index is 26, so the group is 2 (Ctrl) and the remainder 2, which gives
    // Ctrl+F3. The upper bound of 60 keeps the group within the five entries of kGroups.
    const int index = code - KEY_F(1);
    const int group = index / kFunctionKeysPerModifier;
    constexpr KeyModifier kGroups[] = {KeyModifier::kNone, KeyModifier::kShift, KeyModifier::kCtrl,
                                       KeyModifier::kCtrl, KeyModifier::kAlt};
    // This needs kF1 to kF12 to be consecutive in KeyName.
    key = static_cast<KeyName>(static_cast<int>(KeyName::kF1) + index % kFunctionKeysPerModifier);
    modifier = kGroups[group];
    return true;
  }
  for (const CodeEntry& entry : kCodes) {
    if (entry.code == code) {
      key = entry.key;
      modifier = entry.modifier;
      return true;
    }
  }
  // Codes above KEY_MAX are handed out by ncurses at run time for extended terminal capabilities,
  // so they have no constant to compare with and only their names identify them.
  if (code <= KEY_MAX) {
    return false;
  }
  const char* name = keyname(code);
  if (name == nullptr) {
    return false;
  }
  const std::string_view text(name);
  for (const NameEntry& entry : kExtendedNames) {
    // The length test asks for exactly one character after the name: "kUP5" passes as 3 + 1, while
    // a bare "kUP" does not.
    if (text.size() == entry.name.size() + 1 && text.starts_with(entry.name) &&
        text.back() >= '2' && text.back() <= '7') {
      key = entry.key;
      modifier = ModifierOfDigit(text.back());
      return true;
    }
  }
  return false;
}
