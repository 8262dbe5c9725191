// The system's printer as the host sees it.
#pragma once

#include "platform/host_interface.h"

/// The printer device behind "LPT1" on this machine, made on first use: the
/// CUPS printer, whose reason for losing the last printout is kept as the
/// line written to standard error when the process ends (SetEndingNote).
PrinterDevice* SystemPrinter();
