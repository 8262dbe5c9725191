// The KBDCALLS service: one key from the keyboard.
#pragma once

#include "platform/os2types.h"

/// Wait flags of KbdCharIn (IO_NOWAIT is the service's, which this one does
/// not offer).
inline constexpr USHORT IO_WAIT = 0;
inline constexpr USHORT IO_NOWAIT = 1;

/// Fills *pkbci with the next key (character code, scan code). With IO_WAIT it
/// waits for one; the screen is brought up to date before it waits. Fails with
/// 87 for any other wait flag or a null record.
USHORT KbdCharIn(KBDKEYINFO* pkbci, USHORT fWait, HKBD hkbd);
