// The PC keyboard's character and scan codes for what a terminal reports: the
// named keys (with Shift, Ctrl or Alt held), typed characters, and characters
// typed with Alt. The terminal layer decodes its input into these and hands
// the program only what maps.
#pragma once

#include "platform/os2types.h"

/// The keys a terminal reports by name rather than as a character.
enum class KeyName {
  kPageUp,
  kPageDown,
  kHome,
  kEnd,
  kUp,
  kDown,
  kLeft,
  kRight,
  kInsert,
  kDelete,
  kBackspace,
  kKeypadEnter,
  kTab,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
};

/// The modifier held with a named key.
enum class KeyModifier { kNone, kShift, kCtrl, kAlt };

/// A key as KbdCharIn reports it.
struct PcKey {
  BYTE character = 0;
  BYTE scan = 0;
  friend bool operator==(const PcKey&, const PcKey&) = default;
};

/// The Esc key's codes.
inline constexpr PcKey kEscKey{0x1B, 0x01};

/// The codes of a named key held with a modifier: PgUp is (0, 0x49), F1 is
/// (0, 0x3B), Shift+F1 (0, 0x54). False for a combination the PC keyboard
/// gives no codes for.
bool MapNamedKey(KeyName key, KeyModifier modifier, PcKey& out);

/// The codes of a typed character: an ASCII character gives itself and the
/// scan code of its key on a US keyboard ('a' is (0x61, 0x1E)); control
/// characters give Ctrl with their letter, DEL is Backspace, ESC is (0x1B,
/// 0x01). Any other character gives its code-page byte and scan code 0. False
/// for a character the code page lacks.
bool MapTypedCharacter(char32_t character, PcKey& out);

/// The codes of a character typed with Alt: character 0 and the scan code of
/// its key, for letters, digits, '-' and '='. False for every other character.
bool MapAltCharacter(char32_t character, PcKey& out);
