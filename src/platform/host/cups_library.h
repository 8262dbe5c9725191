// The CUPS client library, loaded when the first printout needs it: a start
// never loads it, and a machine without it still runs everything but printing.
#pragma once

#include <cups/cups.h>

#include <string>

// One X(name) for each function of the library the printer uses: the table
// below and the look-up that fills it both expand this list.
#define DIRVIEW_CUPS_FUNCTIONS(X) \
  X(cupsCancelJob2)               \
  X(cupsCreateJob)                \
  X(cupsDoRequest)                \
  X(cupsEncryption)               \
  X(cupsFinishDocument)           \
  X(cupsFreeDests)                \
  X(cupsGetNamedDest)             \
  X(cupsLastError)                \
  X(cupsLastErrorString)          \
  X(cupsServer)                   \
  X(cupsSetPasswordCB2)           \
  X(cupsStartDocument)            \
  X(cupsUser)                     \
  X(cupsWriteRequestData)         \
  X(httpClose)                    \
  X(httpConnect2)                 \
  X(httpError)                    \
  X(httpSetTimeout)               \
  X(ippAddString)                 \
  X(ippAddStrings)                \
  X(ippDelete)                    \
  X(ippFindAttribute)             \
  X(ippGetInteger)                \
  X(ippGetString)                 \
  X(ippNewRequest)                \
  X(ippPort)

/// The functions of the library the printer uses, looked up once.
struct CupsLibrary {
#define DIRVIEW_CUPS_POINTER(name) decltype(&::name) name;
  DIRVIEW_CUPS_FUNCTIONS(DIRVIEW_CUPS_POINTER)
#undef DIRVIEW_CUPS_POINTER
};

/// Loads the library by soname on the first call for that soname and looks up
/// every function; later calls give the same answer without looking again.
/// nullptr when the library cannot be loaded (`missing` then empty) or lacks
/// a function (`missing` naming the first it lacks); it is then tried again on
/// the next call. Not for concurrent first calls.
const CupsLibrary* LoadCupsLibrary(const char* soname, std::string& missing);
