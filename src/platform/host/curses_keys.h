// The keys curses reports by code, as the PC keyboard's named keys, and the
// wait for an escape sequence's rest.
#pragma once

#include "platform/terminal/key_map.h"

/// How long curses, and the reading of a sequence after it, waits for what
/// follows an Esc before taking it as the Esc key.
inline constexpr int kEscapeDelay_ms = 25;

/// The named key and modifier of a curses key code (KEY_PPAGE, KEY_F(13),
/// the extended codes of keys such as "kUP5"). False for a code that is no key
/// of the PC keyboard (KEY_RESIZE, KEY_MOUSE, unknown codes).
bool NamedKeyOfCursesKey(int code, KeyName& key, KeyModifier& modifier);
