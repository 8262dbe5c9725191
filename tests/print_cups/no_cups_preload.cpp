// Preloaded into a program to play a machine without the CUPS library: every
// dlopen of a libcups soname fails as it would there; other loads go through.
#include <dlfcn.h>

#include <cstring>

extern "C" void* dlopen(const char* file, int mode) {
  if (file != nullptr && std::strstr(file, "libcups") != nullptr) {
    return nullptr;
  }
  using Open = void* (*)(const char*, int);
  static const auto next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
  return next(file, mode);
}
