// The facts of the file system holding a host directory, probed on Linux: the
// label (ioctl, then the udev links), the creation stamp of the mount root
// (statx birth time) and the allocation figures (statvfs).
#include "platform/posix/volume_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr char kLabelFolder[] = "/dev/disk/by-label";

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

// The label the kernel gives for the file system of an open directory.
bool ReadLabelByIoctl(const std::string& directory, std::string& label) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  char text[FSLABEL_MAX + 1] = {};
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
  char* resolved = realpath(directory.c_str(), nullptr);
  if (resolved == nullptr) {
    return directory;
  }
  std::string path = resolved;
  std::free(resolved);
  while (path != "/") {
    struct statx here {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS, &here) == 0 &&
        (here.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
        (here.stx_attributes & STATX_ATTR_MOUNT_ROOT)) {
      break;
    }
    const std::size_t slash = path.find_last_of('/');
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
    if ((facts.stx_mask & STATX_BTIME) && facts.stx_btime.tv_sec != 0) {
      return facts.stx_btime.tv_sec;
    }
    const std::int64_t changed = facts.stx_ctime.tv_sec;
    const std::int64_t modified = facts.stx_mtime.tv_sec;
    return changed < modified ? changed : modified;
  }
  struct stat plain {};
  if (stat(root.c_str(), &plain) != 0) {
    return 0;
  }
  return plain.st_ctime < plain.st_mtime ? plain.st_ctime : plain.st_mtime;
}

class LinuxVolumes final : public VolumeProbe {
 public:
  bool ProbeVolume(const std::string& host_directory, VolumeFacts& facts) override {
    return ReadHostVolumeFacts(host_directory, facts);
  }
};

}  // namespace

VolumeProbe& LinuxVolumeProbe() {
  static LinuxVolumes probe;
  return probe;
}

std::string DecodeLabelLinkName(const char* name) {
  std::string label;
  for (std::size_t i = 0; name[i] != '\0'; ++i) {
    if (name[i] == '\\' && name[i + 1] == 'x') {
      const int high = HexValue(name[i + 2]);
      const int low = high < 0 ? -1 : HexValue(name[i + 3]);
      if (low >= 0) {
        label += static_cast<char>(high * 16 + low);
        i += 3;
        continue;
      }
    }
    label += name[i];
  }
  return label;
}

bool ReadHostVolumeFacts(const std::string& host_directory, VolumeFacts& facts) {
  struct stat directory {};
  if (stat(host_directory.c_str(), &directory) != 0) {
    return false;
  }
  facts = VolumeFacts{};

  std::string label;
  if (ReadLabelByIoctl(host_directory, label) || ReadLabelByDevice(directory.st_dev, label)) {
    facts.label = label;
  }

  facts.creation_time_s = ReadCreationTime(FindMountRoot(host_directory, directory.st_dev));

  struct statvfs space {};
  if (statvfs(host_directory.c_str(), &space) == 0) {
    facts.fragment_size = space.f_frsize != 0 ? space.f_frsize : space.f_bsize;
    facts.total_fragments = space.f_blocks;
    facts.available_fragments = space.f_bavail;
    facts.fsid = space.f_fsid;
    facts.allocation_known = true;
  }
  return true;
}
