// Forwards to the shared data area until its last users include it directly.
// The relative path keeps this header from finding itself.
#pragma once

#include "../program_data.h"
