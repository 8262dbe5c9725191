// Basic types and records shared by the platform services, laid out byte for
// byte as the services fill them. All numbers are little-endian.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "the records are read as little-endian structures");

using BYTE = std::uint8_t;
using CHAR = char;
using USHORT = std::uint16_t;
using SHORT = std::int16_t;
using ULONG = std::uint32_t;
using SEL = USHORT;
using HDIR = USHORT;
using HFILE = USHORT;
using HVIO = USHORT;
using HKBD = USHORT;

/// Result codes of the services (0 is success).
inline constexpr USHORT NO_ERROR = 0;
inline constexpr USHORT ERROR_FILE_NOT_FOUND = 2;
inline constexpr USHORT ERROR_PATH_NOT_FOUND = 3;
inline constexpr USHORT ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr USHORT ERROR_ACCESS_DENIED = 5;
inline constexpr USHORT ERROR_INVALID_HANDLE = 6;
inline constexpr USHORT ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr USHORT ERROR_INVALID_DRIVE = 15;
inline constexpr USHORT ERROR_NO_MORE_FILES = 18;
inline constexpr USHORT ERROR_WRITE_FAULT = 29;
inline constexpr USHORT ERROR_INVALID_PARAMETER = 87;
inline constexpr USHORT ERROR_OPEN_FAILED = 110;
inline constexpr USHORT ERROR_BUFFER_OVERFLOW = 111;
inline constexpr USHORT ERROR_NO_MORE_SEARCH_HANDLES = 113;
inline constexpr USHORT ERROR_INVALID_LEVEL = 124;

/// File attribute bits of a directory entry.
inline constexpr USHORT FILE_NORMAL = 0x0000;
inline constexpr USHORT FILE_READONLY = 0x0001;
inline constexpr USHORT FILE_HIDDEN = 0x0002;
inline constexpr USHORT FILE_SYSTEM = 0x0004;
inline constexpr USHORT FILE_VOLUME = 0x0008;
inline constexpr USHORT FILE_DIRECTORY = 0x0010;
inline constexpr USHORT FILE_ARCHIVED = 0x0020;

/// Search handles: the process's default handle, and the request for a new one.
inline constexpr HDIR HDIR_SYSTEM = 0x0001;
inline constexpr HDIR HDIR_CREATE = 0xFFFF;

/// One directory entry as a search returns it (36 bytes). Dates and times are
/// packed: day, month, years since 1980; two-second units, minutes, hours.
struct FILEFINDBUF {
  USHORT fdateCreation;
  USHORT ftimeCreation;
  USHORT fdateLastAccess;
  USHORT ftimeLastAccess;
  USHORT fdateLastWrite;
  USHORT ftimeLastWrite;
  ULONG cbFile;
  ULONG cbFileAlloc;
  USHORT attrFile;
  BYTE cchName;
  CHAR achName[13];
};
static_assert(sizeof(FILEFINDBUF) == 36);
static_assert(offsetof(FILEFINDBUF, fdateLastWrite) == 8);
static_assert(offsetof(FILEFINDBUF, cbFile) == 12);
static_assert(offsetof(FILEFINDBUF, attrFile) == 20);
static_assert(offsetof(FILEFINDBUF, cchName) == 22);
static_assert(offsetof(FILEFINDBUF, achName) == 23);

/// Level-2 file-system information: the volume's creation stamp and label.
struct FSINFO {
  USHORT fdateCreation;
  USHORT ftimeCreation;
  BYTE cchVolLabel;
  CHAR szVolLabel[13];
};
static_assert(sizeof(FSINFO) == 18);

#pragma pack(push, 1)
/// Level-1 file-system information: identifier and allocation figures (18 bytes).
struct FSALLOCATE {
  ULONG idFileSystem;
  ULONG cSectorUnit;
  ULONG cUnit;
  ULONG cUnitAvail;
  USHORT cbSector;
};
#pragma pack(pop)
static_assert(sizeof(FSALLOCATE) == 18);

/// The date and time of day.
struct DATETIME {
  BYTE hours;
  BYTE minutes;
  BYTE seconds;
  BYTE hundredths;
  BYTE day;
  BYTE month;
  USHORT year;
  SHORT timezone;
  BYTE weekday;
};

/// One key as the keyboard reports it.
struct KBDKEYINFO {
  BYTE chChar;
  BYTE chScan;
  BYTE fbStatus;
  BYTE bNlsShift;
  USHORT fsState;
  ULONG time;
};
