// The CUPS client library, loaded when the first printout needs it: a start
// never loads it, and a machine without it still runs everything but printing.
#pragma once

#include <cups/cups.h>

#include <string>

/// The functions of the library the printer uses, looked up once.
struct CupsLibrary {
  decltype(&::cupsCancelJob2) cupsCancelJob2;
  decltype(&::cupsCreateJob) cupsCreateJob;
  decltype(&::cupsDoRequest) cupsDoRequest;
  decltype(&::cupsEncryption) cupsEncryption;
  decltype(&::cupsFinishDocument) cupsFinishDocument;
  decltype(&::cupsFreeDests) cupsFreeDests;
  decltype(&::cupsGetNamedDest) cupsGetNamedDest;
  decltype(&::cupsLastError) cupsLastError;
  decltype(&::cupsLastErrorString) cupsLastErrorString;
  decltype(&::cupsServer) cupsServer;
  decltype(&::cupsSetPasswordCB2) cupsSetPasswordCB2;
  decltype(&::cupsStartDocument) cupsStartDocument;
  decltype(&::cupsUser) cupsUser;
  decltype(&::cupsWriteRequestData) cupsWriteRequestData;
  decltype(&::httpClose) httpClose;
  decltype(&::httpConnect2) httpConnect2;
  decltype(&::httpError) httpError;
  decltype(&::httpSetTimeout) httpSetTimeout;
  decltype(&::ippAddString) ippAddString;
  decltype(&::ippAddStrings) ippAddStrings;
  decltype(&::ippDelete) ippDelete;
  decltype(&::ippFindAttribute) ippFindAttribute;
  decltype(&::ippGetInteger) ippGetInteger;
  decltype(&::ippGetString) ippGetString;
  decltype(&::ippNewRequest) ippNewRequest;
  decltype(&::ippPort) ippPort;
};

/// Why a library could not be used.
enum class CupsLoadFailure { kNone, kNotFound, kLacksFunction };

/// Loads the library by soname on the first call for that soname and looks up
/// every function; later calls give the same answer without looking again.
/// nullptr when the library cannot be loaded or lacks a function, with
/// `failure` saying which (and `missing` naming the first function it lacks);
/// it is then tried again on the next call. Not for concurrent first calls.
const CupsLibrary* LoadCupsLibrary(const char* soname, CupsLoadFailure& failure,
                                   std::string& missing);
