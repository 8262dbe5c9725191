// A platform for one fuzz input: the test host, drive C: on a scratch
// directory made once per process.
#pragma once

#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "support/test_host.h"

/// The scratch directory shared by every input of this process.
inline const std::string& FuzzScratchDirectory() {
  static const std::string directory = [] {
    std::string pattern = "/tmp/dirview-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::abort();
    }
    return pattern;
  }();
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
