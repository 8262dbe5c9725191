/*
 * Checks the request, clears the record and has the installed platform's host fill it.
 */
#include "platform/kbdcalls.h"
#include "platform/platform.h"

USHORT KbdCharIn(KBDKEYINFO* pkbci, USHORT fWait, HKBD /*hkbd*/) {
  if (fWait != IO_WAIT || pkbci == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  *pkbci = KBDKEYINFO{};
  CurrentPlatform().host.ReadKey(*pkbci);
  return NO_ERROR;
}
