// The keys of the viewer as (character, scan) pairs, so a key script reads
// like the key table.
#pragma once

#include "platform/os2types.h"

struct ScriptKey {
  BYTE character;
  BYTE scan;
};

inline constexpr ScriptKey kPgUp{0, 0x49};
inline constexpr ScriptKey kPgDn{0, 0x51};
inline constexpr ScriptKey kHome{0, 0x47};
inline constexpr ScriptKey kEnd{0, 0x4F};
inline constexpr ScriptKey kF1{0, 0x3B};
inline constexpr ScriptKey kF2{0, 0x3C};
inline constexpr ScriptKey kF3{0, 0x3D};
inline constexpr ScriptKey kF4{0, 0x3E};
inline constexpr ScriptKey kF5{0, 0x3F};
inline constexpr ScriptKey kF9{0, 0x43};
inline constexpr ScriptKey kEsc{0x1B, 0x01};
inline constexpr ScriptKey kLetterA{'a', 0x1E};
