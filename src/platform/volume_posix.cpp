// File-system queries: the volume label and creation stamp (level 2) and the
// allocation figures (level 1) of the file system holding a drive's current
// directory, read from the host.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/codepage.h"
#include "platform/doscalls.h"
#include "platform/host.h"
#include "platform/host_entries.h"
#include "platform/platform.h"
#include "platform/volume_label.h"

namespace {

constexpr USHORT kLevelAllocation = 1;
constexpr USHORT kLevelVolume = 2;
constexpr std::size_t kLabelLimit = 11;
constexpr char kLabelSubstitute = '_';
constexpr ULONG kSectorSize = 512;
constexpr ULONG kLargestCount = 0xFFFFFFFF;
constexpr char kLabelFolder[] = "/dev/disk/by-label";
// Figures that may pass 64 bits on the way to their 32-bit counts.
__extension__ typedef unsigned __int128 Wide;

// Gives -1 for anything but a hex digit, the terminating zero included; DecodeLabelLinkName relies
// on that to stop at the end of a name.
int HexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// Joins root and current directory with one slash between them: "/srv/" or "/srv" with "a/b" both
// give "/srv/a/b".
std::string CurrentHostDirectory(const Drive& drive) {
  if (drive.current_directory.empty()) {
    return drive.host_root;
  }
  std::string path = drive.host_root;
  if (path.empty() || path.back() != '/') {
    path += '/';
  }
  return path + drive.current_directory;
}

// The caller must have checked that facts.label holds a value, since it is dereferenced here
// unchecked.
void FillVolumeInfo(const VolumeFacts& facts, FSINFO& info) {
  std::string label;
  Utf8ToCodePage(*facts.label, label, kLabelSubstitute);
  // The cut comes after the conversion, so the limit counts code page bytes and not UTF-8 bytes.
  if (label.size() > kLabelLimit) {
    label.resize(kLabelLimit);
  }
  info = FSINFO{};
  PackHostTime(static_cast<std::time_t>(facts.creation_time_s), info.fdateCreation,
               info.ftimeCreation);
  info.cchVolLabel = static_cast<BYTE>(label.size());
  std::memcpy(info.szVolLabel, label.data(), label.size());
}

void FillAllocation(const VolumeFacts& facts, FSALLOCATE& allocation) {
  allocation = FSALLOCATE{};
  allocation.idFileSystem = static_cast<ULONG>(facts.fsid);
  allocation.cbSector = static_cast<USHORT>(kSectorSize);

  const std::uint64_t fragment = facts.fragment_size;
  // Stays 0 when the fragment size is 0; the loop below then only halves the counts until they
  // fit.
  Wide sectors_per_unit = 0;
  Wide units = facts.total_fragments;
  Wide available = facts.available_fragments;
  if (fragment != 0 && fragment % kSectorSize == 0) {
    // A 4096-byte fragment becomes a unit of 8 sectors, and the fragment counts serve as unit
    // counts unchanged.
    sectors_per_unit = fragment / kSectorSize;
  } else if (fragment != 0 && fragment <= USHRT_MAX) {
    // A fragment that is no whole number of sectors is the sector itself.
    allocation.cbSector = static_cast<USHORT>(fragment);
    sectors_per_unit = 1;
  } else if (fragment != 0) {
    // A fragment too large for the 16-bit sector size and no multiple of 512 is recounted in
    // 512-byte sectors: 1000 fragments of 100000 bytes give 195312 units, rounded down.
    sectors_per_unit = 1;
    units = units * fragment / kSectorSize;
    available = available * fragment / kSectorSize;
  }
  if (sectors_per_unit > kLargestCount) {
    sectors_per_unit = kLargestCount;
  }
  // Larger units for counts that do not fit 32 bits.
  while ((units > kLargestCount || available > kLargestCount) &&
         sectors_per_unit * 2 <= kLargestCount) {
    // Doubling the unit while halving both counts keeps the total size, but for rounding down.
    // With 8 sectors per unit and 2^33 units, two rounds are needed: 2^32 is still one too many,
    // so it ends at 32 sectors and 2^31 units.
    sectors_per_unit *= 2;
    units /= 2;
    available /= 2;
  }
  allocation.cSectorUnit = static_cast<ULONG>(sectors_per_unit);
  // Reached with a larger count only when the unit cannot double again; the count is then held at
  // the limit instead of wrapping.
  allocation.cUnit = static_cast<ULONG>(units > kLargestCount ? kLargestCount : units);
  allocation.cUnitAvail = static_cast<ULONG>(available > kLargestCount ? kLargestCount : available);
}

// The label the kernel gives for the file system of an open directory.
bool ReadLabelByIoctl(const std::string& directory, std::string& label) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  char text[FSLABEL_MAX + 1] = {};
  // A file system that does not support this request makes it fail, and the caller then falls back
  // to the device links.
  const bool read = ioctl(fd, FS_IOC_GETFSLABEL, text) == 0;
  close(fd);
  if (read) {
    text[FSLABEL_MAX] = '\0';
    label = text;
  }
  return read;
}

// The label of the block device a file system lives on, from the links udev
// makes for labelled devices.
bool ReadLabelByDevice(dev_t device, std::string& label) {
  DIR* folder = opendir(kLabelFolder);
  if (folder == nullptr) {
    return false;
  }
  bool found = false;
  while (const dirent* entry = readdir(folder)) {
    if (entry->d_name[0] == '.') {
      continue;
    }
    struct stat target {};
    const std::string link = std::string(kLabelFolder) + "/" + entry->d_name;
    // stat follows the link to the device node, whose st_rdev is the device it stands for; that is
    // what matches the st_dev of files on the mounted file system.
    if (stat(link.c_str(), &target) == 0 && S_ISBLK(target.st_mode) && target.st_rdev == device) {
      label = DecodeLabelLinkName(entry->d_name);
      found = true;
      break;
    }
  }
  closedir(folder);
  return found;
}

// The root of the mount holding a directory: walk up while the device stays
// the same and no mount root is passed.
std::string FindMountRoot(const std::string& directory, dev_t device) {
  // Symbolic links must be resolved first, because the walk finds parents by cutting the text of
  // the path.
  char* resolved = realpath(directory.c_str(), nullptr);
  if (resolved == nullptr) {
    return directory;
  }
  std::string path = resolved;
  std::free(resolved);
  while (path != "/") {
    struct statx here {};
    // The mask tells whether the kernel reports this attribute at all. It stops the walk at a bind
    // mount, whose parent may have the same device number; without it only the device comparison
    // below ends the walk.
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS, &here) == 0 &&
        (here.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
        (here.stx_attributes & STATX_ATTR_MOUNT_ROOT)) {
      break;
    }
    const std::size_t slash = path.find_last_of('/');
    // The parent of "/mnt" is "/", where cutting at the slash would leave an empty path.
    const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    struct stat up {};
    if (stat(parent.c_str(), &up) != 0 || up.st_dev != device) {
      break;
    }
    path = parent;
  }
  return path;
}

// The birth time of the mount root, or where it is unknown the older of its
// change and modification times.
std::int64_t ReadCreationTime(const std::string& root) {
  struct statx facts {};
  if (statx(AT_FDCWD, root.c_str(), 0, STATX_BTIME | STATX_CTIME | STATX_MTIME, &facts) == 0) {
    // The returned mask says which fields were really filled, as not every file system records a
    // birth time; a zero one counts as unknown too.
    if ((facts.stx_mask & STATX_BTIME) && facts.stx_btime.tv_sec != 0) {
      return facts.stx_btime.tv_sec;
    }
    const std::int64_t changed = facts.stx_ctime.tv_sec;
    const std::int64_t modified = facts.stx_mtime.tv_sec;
    return changed < modified ? changed : modified;
  }
  // Reached when statx itself fails; if stat fails as well, 0 stands for an unknown time.
  struct stat plain {};
  if (stat(root.c_str(), &plain) != 0) {
    return 0;
  }
  return plain.st_ctime < plain.st_mtime ? plain.st_ctime : plain.st_mtime;
}

}  // namespace

std::string DecodeLabelLinkName(const char* name) {
  std::string label;
  for (std::size_t i = 0; name[i] != '\0'; ++i) {
    if (name[i] == '\\' && name[i + 1] == 'x') {
      // Each digit is read only after the character before it proved not to be the terminating
      // zero, so a name ending in "\x" or "\x2" is never read past its end.
      const int high = HexValue(name[i + 2]);
      const int low = high < 0 ? -1 : HexValue(name[i + 3]);
      if (low >= 0) {
        label += static_cast<char>(high * 16 + low);
        // Skips three of the escape's four characters, the loop's own step taking the fourth:
        // "My\x20Disk" becomes "My Disk".
        i += 3;
        continue;
      }
    }
    label += name[i];
  }
  return label;
}

// Checks drive, level and buffer in that order before querying the host, and writes to pbInfo only
// on success. A missing label or missing allocation figures fail only the level that needs them.
USHORT DosQFSInfo(USHORT usDriveNumber, USHORT usInfoLevel, BYTE* pbInfo, USHORT cbInfo) {
  Platform& platform = CurrentPlatform();
  const Drive* drive = FindNumberedDrive(platform, usDriveNumber);
  if (drive == nullptr) {
    return ERROR_INVALID_DRIVE;
  }
  if (usInfoLevel != kLevelAllocation && usInfoLevel != kLevelVolume) {
    return ERROR_INVALID_LEVEL;
  }
  const std::size_t needed = usInfoLevel == kLevelVolume ? sizeof(FSINFO) : sizeof(FSALLOCATE);
  if (pbInfo == nullptr || cbInfo < needed) {
    return ERROR_BUFFER_OVERFLOW;
  }

  VolumeFacts facts;
  if (!platform.host.QueryVolume(CurrentHostDirectory(*drive), facts)) {
    return ERROR_PATH_NOT_FOUND;
  }
  if (usInfoLevel == kLevelVolume) {
    if (!facts.label) {
      return ERROR_FILE_NOT_FOUND;
    }
    FSINFO info;
    FillVolumeInfo(facts, info);
    // The structure is built locally and copied as bytes, so pbInfo needs no particular alignment.
    std::memcpy(pbInfo, &info, sizeof info);
    return NO_ERROR;
  }
  if (!facts.allocation_known) {
    return ERROR_FILE_NOT_FOUND;
  }
  FSALLOCATE allocation;
  FillAllocation(facts, allocation);
  std::memcpy(pbInfo, &allocation, sizeof allocation);
  return NO_ERROR;
}

// Fails only when the directory cannot be examined by stat; whatever else cannot be read just
// leaves its field at the default.
bool ReadHostVolumeFacts(const std::string& host_directory, VolumeFacts& facts) {
  struct stat directory {};
  if (stat(host_directory.c_str(), &directory) != 0) {
    return false;
  }
  facts = VolumeFacts{};

  std::string label;
  // An empty label from the ioctl counts as an answer, so the device links are searched only when
  // the ioctl fails.
  if (ReadLabelByIoctl(host_directory, label) || ReadLabelByDevice(directory.st_dev, label)) {
    facts.label = label;
  }

  facts.creation_time_s = ReadCreationTime(FindMountRoot(host_directory, directory.st_dev));

  struct statvfs space {};
  if (statvfs(host_directory.c_str(), &space) == 0) {
    // statvfs counts blocks in units of f_frsize; f_bsize stands in where that is reported as 0.
    facts.fragment_size = space.f_frsize != 0 ? space.f_frsize : space.f_bsize;
    facts.total_fragments = space.f_blocks;
    // f_bavail leaves out the blocks reserved for privileged users, so it can be lower than the
    // free total.
    facts.available_fragments = space.f_bavail;
    facts.fsid = space.f_fsid;
    facts.allocation_known = true;
  }
  return true;
}
