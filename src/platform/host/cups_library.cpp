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

bool LookUpAll(void* handle, CupsLibrary& cups, std::string& missing) {
#define DIRVIEW_LOOK_UP(name) LookUp(handle, #name, cups.name, missing)
  return DIRVIEW_LOOK_UP(cupsCancelJob2) && DIRVIEW_LOOK_UP(cupsCreateJob) &&
         DIRVIEW_LOOK_UP(cupsDoRequest) && DIRVIEW_LOOK_UP(cupsEncryption) &&
         DIRVIEW_LOOK_UP(cupsFinishDocument) && DIRVIEW_LOOK_UP(cupsFreeDests) &&
         DIRVIEW_LOOK_UP(cupsGetNamedDest) && DIRVIEW_LOOK_UP(cupsLastError) &&
         DIRVIEW_LOOK_UP(cupsLastErrorString) && DIRVIEW_LOOK_UP(cupsServer) &&
         DIRVIEW_LOOK_UP(cupsSetPasswordCB2) && DIRVIEW_LOOK_UP(cupsStartDocument) &&
         DIRVIEW_LOOK_UP(cupsUser) && DIRVIEW_LOOK_UP(cupsWriteRequestData) &&
         DIRVIEW_LOOK_UP(httpClose) && DIRVIEW_LOOK_UP(httpConnect2) &&
         DIRVIEW_LOOK_UP(httpError) && DIRVIEW_LOOK_UP(httpSetTimeout) &&
         DIRVIEW_LOOK_UP(ippAddString) && DIRVIEW_LOOK_UP(ippAddStrings) &&
         DIRVIEW_LOOK_UP(ippDelete) && DIRVIEW_LOOK_UP(ippFindAttribute) &&
         DIRVIEW_LOOK_UP(ippGetInteger) && DIRVIEW_LOOK_UP(ippGetString) &&
         DIRVIEW_LOOK_UP(ippNewRequest) && DIRVIEW_LOOK_UP(ippPort);
#undef DIRVIEW_LOOK_UP
}

}  // namespace

const CupsLibrary* LoadCupsLibrary(const char* soname, CupsLoadFailure& failure,
                                   std::string& missing) {
  failure = CupsLoadFailure::kNone;
  // A loaded library stays loaded for the life of the process.
  static std::map<std::string, CupsLibrary> loaded;
  if (const auto found = loaded.find(soname); found != loaded.end()) {
    return &found->second;
  }
  void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    failure = CupsLoadFailure::kNotFound;
    return nullptr;
  }
  CupsLibrary cups{};
  if (!LookUpAll(handle, cups, missing)) {
    failure = CupsLoadFailure::kLacksFunction;
    dlclose(handle);
    return nullptr;
  }
  return &loaded.emplace(soname, cups).first->second;
}
