// The terminal's keys as curses reads them: characters, the key codes curses
// decodes, escape sequences it leaves alone, and mouse reports skipped.
#include <curses.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/host/curses_keys.h"
#include "platform/host/curses_terminal.h"
#include "platform/terminal/key_sequence.h"

namespace {

// The longest mouse report that is read and dropped.
constexpr int kLongestMouseReport = 64;
constexpr wint_t kEscape = 0x1B;

// Reads one more character of an escape sequence, waiting briefly for it.
int ReadSequenceCharacter(wint_t& character) {
  wtimeout(stdscr, kEscapeDelay_ms);
  const int kind = wget_wch(stdscr, &character);
  nodelay(stdscr, TRUE);
  return kind;
}

}  // namespace

int CursesTerminal::InputDescriptor() const {
  return STDIN_FILENO;
}

int CursesTerminal::ReadKeys(std::vector<PcKey>& keys) {
  if (!open_) {
    return 0;
  }
  int count = 0;
  for (;;) {
    wint_t character = 0;
    const int kind = wget_wch(stdscr, &character);
    if (kind == ERR) {
      break;
    }
    ++count;
    if (kind == KEY_CODE_YES) {
      AddCursesKey(static_cast<int>(character), false, keys);
    } else if (character == kEscape) {
      ReadAfterEscape(keys);
    } else {
      AddTypedCharacter(static_cast<char32_t>(character), keys);
    }
  }
  return count;
}

void CursesTerminal::AddTypedCharacter(char32_t character, std::vector<PcKey>& keys) {
  PcKey key;
  keys.push_back(MapTypedCharacter(character, key) ? key : kUnnamedKey);
}

void CursesTerminal::AddCursesKey(int code, bool after_escape, std::vector<PcKey>& keys) {
  if (code == KEY_RESIZE || code == KEY_MOUSE) {
    if (after_escape) {  // the Esc was a key of its own
      keys.push_back(kEscKey);
    }
    if (code == KEY_MOUSE) {
      SkipMouseReport();
    }
    return;
  }
  KeyName name;
  KeyModifier modifier;
  PcKey key;
  const bool named = NamedKeyOfCursesKey(code, name, modifier) &&
                     MapNamedKey(name, after_escape ? KeyModifier::kAlt : modifier, key);
  keys.push_back(named ? key : kUnnamedKey);
}

void CursesTerminal::ReadAfterEscape(std::vector<PcKey>& keys) {
  std::u32string text(1, U'\x1b');
  // curses has waited for what follows the first Esc: whatever is here
  // already came with it. Each later character of a sequence gets a wait.
  bool waited = true;
  bool more_may_follow = true;
  // A key curses decoded after the characters, and whether an Esc came
  // right before it (the key with Alt).
  int code_after = -1;
  bool code_after_escape = false;
  while (!text.empty()) {
    if (text.front() != U'\x1b') {
      AddTypedCharacter(text.front(), keys);
      text.erase(0, 1);
      continue;
    }
    const EscapeDecoding decoding = DecodeEscapeSequence(text, more_may_follow);
    if (decoding.meaning != EscapeMeaning::kIncomplete) {
      if (decoding.meaning == EscapeMeaning::kKey) {
        keys.push_back(decoding.key);
      }
      text.erase(0, decoding.length);
      continue;
    }
    wint_t next = 0;
    const int kind = waited ? wget_wch(stdscr, &next) : ReadSequenceCharacter(next);
    waited = false;
    if (kind == OK) {
      text.push_back(static_cast<char32_t>(next));
      continue;
    }
    more_may_follow = false;
    if (kind == KEY_CODE_YES) {
      code_after = static_cast<int>(next);
      code_after_escape = text.back() == U'\x1b';
      if (code_after_escape) {
        text.pop_back();
      }
    }
  }
  if (code_after >= 0) {
    AddCursesKey(code_after, code_after_escape, keys);
  }
}

void CursesTerminal::SkipMouseReport() {
  // curses knows where a report starts but, with the mouse not asked for,
  // leaves the rest: "b;x;yM" (or m) in the newer form, three bytes in the old.
  wint_t character = 0;
  if (!mouse_reports_with_numbers_) {
    for (int i = 0; i < 3 && ReadSequenceCharacter(character) != ERR; ++i) {
    }
    return;
  }
  for (int count = 0; count < kLongestMouseReport; ++count) {
    const int kind = ReadSequenceCharacter(character);
    if (kind != OK || character == 'M' || character == 'm') {
      return;
    }
    if ((character < '0' || character > '9') && character != ';') {
      unget_wch(static_cast<wchar_t>(character));
      return;
    }
  }
}
