#include "platform/host/cups_library.h"

#include <dlfcn.h>

#include <map>
#include <string>

namespace {

// Looks a function up into its pointer; false (with its name kept) when the
// library lacks it.
template <typename Function>
bool LookUp(void* handle, const char* name, Function& function, std::string& missing) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
  if (function == nullptr) {
    missing = name;
  }
  return function != nullptr;
}

// Looks every function up, in the list's order; stops at the first the
// library lacks.
bool LookUpAll(void* handle, CupsLibrary& cups, std::string& missing) {
#define DIRVIEW_LOOK_UP(name) LookUp(handle, #name, cups.name, missing)&&
  return DIRVIEW_CUPS_FUNCTIONS(DIRVIEW_LOOK_UP) true;
#undef DIRVIEW_LOOK_UP
}

}  // namespace

const CupsLibrary* LoadCupsLibrary(const char* soname, std::string& missing) {
  missing.clear();
  // A loaded library stays loaded for the life of the process.
  static std::map<std::string, CupsLibrary> loaded;
  if (const auto found = loaded.find(soname); found != loaded.end()) {
    return &found->second;
  }
  void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    return nullptr;
  }
  CupsLibrary cups{};
  if (!LookUpAll(handle, cups, missing)) {
    dlclose(handle);
    return nullptr;
  }
  return &loaded.emplace(soname, cups).first->second;
}
