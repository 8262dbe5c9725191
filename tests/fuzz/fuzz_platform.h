// A platform for one fuzz input: the test host, drive C: on a scratch
// directory made once per process.
#pragma once

#include <string>

#include "platform/platform.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

/// The scratch directory shared by every input of this process, removed when
/// the process ends.
inline const std::string& FuzzScratchDirectory() {
  static const TempDir scratch;
  static const std::string directory = scratch.path().string();
  return directory;
}

/// Installs a fresh platform for its lifetime.
struct FuzzPlatform {
  FuzzPlatform() {
    platform.drives['C'] = Drive{FuzzScratchDirectory(), ""};
    InstallPlatform(&platform);
  }
  ~FuzzPlatform() { InstallPlatform(nullptr); }
  FuzzPlatform(const FuzzPlatform&) = delete;
  FuzzPlatform& operator=(const FuzzPlatform&) = delete;

  TestHost host;
  Platform platform{host};
};
