// The system's printer as the host sees it.
#pragma once

#include "platform/host_interface.h"

/// The printer device behind "LPT1" on this machine, made on first use.
PrinterDevice* SystemPrinter();
