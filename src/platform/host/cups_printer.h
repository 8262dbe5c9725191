// The printer device on the system's default CUPS destination.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/host_interface.h"

struct CupsLibrary;

/// The CUPS client library's soname, the one the headers were written for.
inline constexpr char kCupsLibrarySoname[] = "libcups.so.2";

/// "LPT1" on the destination CUPS picks as the default (PRINTER, LPDEST,
/// lpoptions, then the server's default). The CUPS library is loaded by the
/// first open, not before; each open tries again while it cannot be loaded.
/// Each printout is a job
/// "dirview listing" with one text/plain document in UTF-8. Every connection
/// with the spooler has a deadline of a few seconds, so a spooler that hangs
/// costs an error, never a frozen screen.
class CupsPrinter final : public PrinterDevice {
 public:
  /// A printer on the CUPS library of that soname (tests name one that is
  /// missing).
  explicit CupsPrinter(std::string library_soname = kCupsLibrarySoname);
  ~CupsPrinter() override;
  CupsPrinter(const CupsPrinter&) = delete;
  CupsPrinter& operator=(const CupsPrinter&) = delete;

  /// Starts a job on the default destination. False when a printout is
  /// already open, and (LastFailure then says which) when the CUPS library
  /// cannot be loaded, there is no destination, the job is refused or the
  /// spooler does not answer within 5 seconds.
  bool Open() override;

  /// Sends code-page bytes as UTF-8, as PrinterText gives them. False when
  /// the spooler does not take them within 5 seconds; the job is then
  /// cancelled and the printout is over.
  bool Write(const BYTE* bytes, USHORT count) override;

  /// Finishes the job. False when it was lost, on closing or earlier; a job
  /// lost on closing is cancelled.
  bool Close() override;

  /// Why the last printout was not printed, in a few words ("no default
  /// printer (...)", "the printer refused the job: REASON", ...), while a
  /// printout is open why it would be lost if the process ended now; empty
  /// when none was tried or the last one was finished. Never fails.
  const std::string& LastFailure() const { return failure_; }

 private:
  struct SpoolerJob;
  struct LeftJob {
    std::string destination;
    int id;
  };

  // Cancels the open job on a connection of its own, or leaves it for the
  // next open when the spooler cannot be reached.
  void AbandonJob();
  // Cancels jobs left by earlier printouts that are still unfinished.
  void CancelLeftJobs(SpoolerJob& connection);
  // The failure of a spooler that cannot be reached, named by its address.
  std::string Unreachable() const;

  std::string library_soname_;
  const CupsLibrary* cups_ = nullptr;
  std::unique_ptr<SpoolerJob> job_;
  std::vector<LeftJob> left_jobs_;
  std::string failure_;
};

/// The text the printer is sent for one write of code-page bytes: a write of
/// exactly CR LF is the line end and stays so; any other write has each byte,
/// CR and LF included, as the UTF-8 of the character the screen shows for it.
std::string PrinterText(const BYTE* bytes, USHORT count);
