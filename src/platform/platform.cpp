/*
 * Keeps one process-wide pointer to the platform in use, without owning it, so an installed
 * platform must outlive its use or be uninstalled first, and looks up drives by letter or number.
 */
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>

#include "platform/posix/volume_posix.h"

namespace {
Platform* installed_platform = nullptr;
}

Platform::Platform(Host& the_host) : Platform(the_host, LinuxVolumeProbe()) {}

void InstallPlatform(Platform* platform) {
  installed_platform = platform;
}

Platform& CurrentPlatform() {
  if (installed_platform == nullptr) {
    std::fputs("dirview: a platform service was called before the platform was set up\n", stderr);
    std::abort();
  }
  return *installed_platform;
}

Platform* InstalledPlatform() {
  return installed_platform;
}

// The letter is looked up as it is: with only 'C' mapped, 'c' gives nullptr.
const Drive* FindDrive(const Platform& platform, char letter) {
  const auto found = platform.drives.find(letter);
  return found == platform.drives.end() ? nullptr : &found->second;
}

const Drive* FindNumberedDrive(const Platform& platform, USHORT drive_number) {
  if (drive_number > kDriveCount) {
    return nullptr;
  }
  // Number 3 gives 'A' + 3 - 1 = 'C'.
  const char letter =
      drive_number == 0 ? platform.current_drive : static_cast<char>('A' + drive_number - 1);
  return FindDrive(platform, letter);
}
