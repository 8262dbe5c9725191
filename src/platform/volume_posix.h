// Volume labels as the host's device links name them.
#pragma once

#include <string>

/// The label a /dev/disk/by-label link name stands for: every "\xHH" escape
/// becomes its byte; anything else, a broken escape included, stays as it is.
std::string DecodeLabelLinkName(const char* name);
