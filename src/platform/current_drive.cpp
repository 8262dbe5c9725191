// The current drive and its current directory (the directory's naming is
// program_form_posix's).
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "platform/doscalls.h"
#include "platform/platform.h"
#include "platform/posix/program_form_posix.h"

namespace {

/// The longest current directory given with host names: 'C:\', it, '\' and
/// any 8.3 pattern with its zero then fit a 128-byte search path.
constexpr std::size_t kLongestHostNameDirectory = 110;

}  // namespace

USHORT DosQCurDisk(USHORT* pusDisk, ULONG* pulLogicalDrives) {
  const Platform& platform = CurrentPlatform();
  if (pusDisk != nullptr) {
    *pusDisk = static_cast<USHORT>(platform.current_drive - 'A' + 1);
  }
  if (pulLogicalDrives != nullptr) {
    ULONG map = 0;
    for (const auto& [letter, drive] : platform.drives) {
      if (letter >= 'A' && letter <= 'Z') {
        map |= ULONG{1} << (letter - 'A');
      }
    }
    *pulLogicalDrives = map;
  }
  return NO_ERROR;
}

// DosQCurDir, memory assumed.
static USHORT QueryCurrentDirectory(USHORT usDriveNumber, CHAR* pszPathBuf, USHORT* pcbPathBuf) {
  const Drive* drive = FindNumberedDrive(CurrentPlatform(), usDriveNumber);
  if (drive == nullptr) {
    return ERROR_INVALID_DRIVE;
  }
  if (pszPathBuf == nullptr || pcbPathBuf == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  if (drive->current_directory_missing) {
    // Never the root in its place: the program would list the wrong thing.
    return ERROR_PATH_NOT_FOUND;
  }
  std::string text = ProgramCurrentDirectory(*drive, false);
  if (text.size() > kLongestHostNameDirectory || text.size() + 1 > *pcbPathBuf) {
    text = ProgramCurrentDirectory(*drive, true);
  }
  if (text.size() + 1 > *pcbPathBuf) {
    *pcbPathBuf = static_cast<USHORT>(std::min<std::size_t>(text.size() + 1, 0xFFFF));
    return ERROR_BUFFER_OVERFLOW;
  }
  std::memcpy(pszPathBuf, text.c_str(), text.size() + 1);
  return NO_ERROR;
}

USHORT DosQCurDir(USHORT usDriveNumber, CHAR* pszPathBuf, USHORT* pcbPathBuf) {
  try {
    return QueryCurrentDirectory(usDriveNumber, pszPathBuf, pcbPathBuf);
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}
