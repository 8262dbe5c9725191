// The platform's state for one process: the host, the volume probe, the drive
// table, segments, searches and the screen cells. The services of doscalls.h, viocalls.h and
// kbdcalls.h work on the installed platform; a test installs a fresh one.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host_interface.h"
#include "platform/os2types.h"
#include "platform/viocalls.h"
#include "platform/volume_probe.h"

/// One drive letter mapped onto a host directory.
struct Drive {
  /// The host directory that is the drive's root, absolute.
  std::string host_root;
  /// The drive's current directory below the root, host names joined by '/',
  /// no leading or trailing '/'; empty at the root.
  std::string current_directory;
  /// Set when the current directory is gone (the process's working directory
  /// was removed, so it has no name): DosQCurDir then gives 3, and a relative
  /// path names nothing.
  bool current_directory_missing = false;
};

/// Gives a segment's backing bytes back to the system; never fails.
struct SegmentBytesRelease {
  void operator()(BYTE* bytes) const;
};

/// One memory segment: its bytes never move, so offsets stay valid as it grows.
struct Segment {
  /// Zero pages from the system: a page takes memory only once it is used.
  std::unique_ptr<BYTE[], SegmentBytesRelease> bytes;
  ULONG size = 0;
  /// Sub-allocation: the prepared size and the offset of the first free byte.
  bool prepared = false;
  ULONG sub_size = 0;
  ULONG sub_next = 0;
};

/// One screen cell.
struct Cell {
  BYTE character = ' ';
  BYTE attribute = 0x07;
};

/// The text screen: 25 rows of 80 cells and the cursor.
struct ScreenCells {
  std::array<std::array<Cell, kScreenColumns>, kScreenRows> cells{};
  USHORT cursor_row = 0;
  USHORT cursor_column = 0;
};

/// The state of one directory search; defined where searches are served.
struct Search;
/// Directory names kept between searches; defined where host paths are
/// converted.
struct KeptHostNames;

class Platform {
 public:
  /// A platform on the host whose volumes are probed on the Linux file
  /// system.
  explicit Platform(Host& the_host);
  /// A platform on the host whose volumes the given probe answers (a test's).
  Platform(Host& the_host, VolumeProbe& the_volume_probe)
      : host(the_host), volume_probe(the_volume_probe) {}

  Host& host;
  /// The facts of the file systems, for the file-system queries.
  VolumeProbe& volume_probe;
  /// Drives by letter ('A' to 'Z') and the current one.
  std::map<char, Drive> drives;
  char current_drive = 'C';
  std::map<SEL, Segment> segments;
  SEL next_selector = 0x0107;
  std::map<HDIR, std::shared_ptr<Search>> searches;
  HDIR next_search_handle = 2;
  ScreenCells screen;
  /// The printer handle while a printout is open, 0 otherwise.
  HFILE printer_handle = 0;
  /// The volume facts one file-system query probed, kept for the next query
  /// when it asks the other level of the same directory: the header asks
  /// both levels one after the other, and one probe answers both.
  struct KeptVolumeFacts {
    std::string host_directory;
    USHORT answered_level = 0;
    VolumeFacts facts;
  };
  std::optional<KeptVolumeFacts> kept_volume_facts;
  /// Set for a listing that names host names: each search then keeps, from
  /// its DosFindFirst until the next, the host name of every entry it gave.
  bool keeps_host_names = false;
  /// The entries the last search gave, by shown name (code-page bytes, as
  /// the record holds it): their host names (UTF-8), '.' and '..' as they are.
  std::map<std::string, std::string, std::less<>> last_search_host_names;
  /// The names of the directories that the argument's checks and the path
  /// lookups read, until the next search has resolved its path; made where
  /// host paths are converted.
  std::shared_ptr<KeptHostNames> kept_host_names;
};

/// The drive letters 'A' to 'Z'; drive number n (1 to 26) is the n-th of them.
inline constexpr USHORT kDriveCount = 26;

/// The drive a letter names, or nullptr when it is not mapped.
const Drive* FindDrive(const Platform& platform, char letter);

/// The drive a number names (0 the current drive, 1 'A' to 26 'Z'), or
/// nullptr when the number is out of range or its drive is not mapped.
const Drive* FindNumberedDrive(const Platform& platform, USHORT drive_number);

/// The host name of the entry the last search gave as `shown`, or nullptr
/// when it gave none so (or keeps_host_names was not set).
const std::string* LastSearchHostName(const Platform& platform, std::string_view shown);

/// Makes a platform the one the services work on; nullptr uninstalls it.
void InstallPlatform(Platform* platform);

/// The installed platform. Calling a service without one is a fault that ends
/// the process.
Platform& CurrentPlatform();

/// The installed platform, or nullptr when none is.
Platform* InstalledPlatform();
