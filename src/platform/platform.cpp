#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>

namespace {
Platform* installed_platform = nullptr;
}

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
