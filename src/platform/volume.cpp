// File-system queries: the volume label and creation stamp (level 2) and the
// allocation figures (level 1) of the file system holding a drive's current
// directory, as the platform's volume probe gives them.
#include <climits>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "platform/doscalls.h"
#include "platform/names/codepage.h"
#include "platform/platform.h"
#include "platform/posix/entries_posix.h"
#include "platform/posix/paths_posix.h"
#include "platform/volume_probe.h"

namespace {

constexpr USHORT kLevelAllocation = 1;
constexpr USHORT kLevelVolume = 2;
constexpr std::size_t kLabelLimit = 11;
constexpr ULONG kSectorSize = 512;
constexpr ULONG kLargestCount = 0xFFFFFFFF;
// Figures that may pass 64 bits on the way to their 32-bit counts.
__extension__ typedef unsigned __int128 Wide;

void FillVolumeInfo(const VolumeFacts& facts, FSINFO& info) {
  std::string label;
  Utf8ToCodePage(*facts.label, label, kCodePageSubstitute);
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
  Wide sectors_per_unit = 0;
  Wide units = facts.total_fragments;
  Wide available = facts.available_fragments;
  // Three cases: 4096 bytes make 8 sectors of 512 per unit; 1000 bytes become the sector size
  // itself; 70000 bytes fit neither, so the counts are converted to 512-byte units, 10 fragments
  // becoming 1367. A zero fragment size leaves the sectors per unit at 0.
  if (fragment != 0 && fragment % kSectorSize == 0) {
    sectors_per_unit = fragment / kSectorSize;
  } else if (fragment != 0 && fragment <= USHRT_MAX) {
    // A fragment that is no whole number of sectors is the sector itself.
    allocation.cbSector = static_cast<USHORT>(fragment);
    sectors_per_unit = 1;
  } else if (fragment != 0) {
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
    // Doubling the unit while halving both counts keeps the product, less what the division drops:
    // 2^33 units of 8 sectors end as 2^31 units of 32.
    sectors_per_unit *= 2;
    units /= 2;
    available /= 2;
  }
  allocation.cSectorUnit = static_cast<ULONG>(sectors_per_unit);
  // A count is still too large here only when the unit could not be doubled again; it is then held
  // at the largest value instead of wrapping.
  allocation.cUnit = static_cast<ULONG>(units > kLargestCount ? kLargestCount : units);
  allocation.cUnitAvail = static_cast<ULONG>(available > kLargestCount ? kLargestCount : available);
}

}  // namespace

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

  std::string host_directory = JoinHostPath(drive->host_root, drive->current_directory);
  std::optional<Platform::KeptVolumeFacts>& kept = platform.kept_volume_facts;
  VolumeFacts facts;
  if (kept && kept->answered_level != usInfoLevel && kept->host_directory == host_directory) {
    // The other level was asked just before: the same probe answers this one.
    facts = std::move(kept->facts);
    kept.reset();
  } else {
    kept.reset();
    if (!platform.volume_probe.ProbeVolume(host_directory, facts)) {
      return ERROR_PATH_NOT_FOUND;
    }
    kept = Platform::KeptVolumeFacts{std::move(host_directory), usInfoLevel, facts};
  }
  if (usInfoLevel == kLevelVolume) {
    if (!facts.label) {
      return ERROR_FILE_NOT_FOUND;
    }
    FSINFO info;
    FillVolumeInfo(facts, info);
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
