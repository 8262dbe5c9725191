// The volume facts of a host directory, probed on Linux, and the volume labels
// as the host's device links name them.
#pragma once

#include <string>

#include "platform/volume_probe.h"

/// The probe of the Linux file system, one for the process: ReadHostVolumeFacts
/// behind the platform's interface.
VolumeProbe& LinuxVolumeProbe();

/// Reads the volume facts of a host directory from the Linux file system
/// (label ioctl, /dev/disk/by-label, statx birth time, statvfs); false when
/// the directory cannot be examined.
bool ReadHostVolumeFacts(const std::string& host_directory, VolumeFacts& facts);

/// The label a /dev/disk/by-label link name stands for: every "\xHH" escape
/// becomes its byte; anything else, a broken escape included, stays as it is.
std::string DecodeLabelLinkName(const char* name);
