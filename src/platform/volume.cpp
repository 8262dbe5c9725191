#include "platform/doscalls.h"
#include "platform/host.h"

USHORT DosQFSInfo(USHORT, USHORT, BYTE*, USHORT) {
  return ERROR_INVALID_DRIVE;
}
bool ReadHostVolumeFacts(const std::string&, VolumeFacts&) {
  return false;
}
