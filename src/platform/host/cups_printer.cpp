#include "platform/host/cups_printer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/cups_library.h"
#include "platform/names/codepage.h"

namespace {

using Clock = std::chrono::steady_clock;

/// How long the spooler may take to answer an open, a write or a close, and
/// to answer a cancel.
constexpr auto kAnswerTime = std::chrono::seconds(5);
constexpr auto kCancelTime = std::chrono::seconds(2);
/// How often a wait for the spooler looks at its deadline.
constexpr double kWaitSlice_s = 0.25;
/// Jobs still to be cancelled are remembered up to this count.
constexpr std::size_t kLeftJobsKept = 8;

constexpr char kJobTitle[] = "dirview listing";

// Keeps a wait going while its deadline lies ahead.
int KeepWaiting(http_t* /*http*/, void* deadline) {
  return Clock::now() < *static_cast<const Clock::time_point*>(deadline) ? 1 : 0;
}

// A password prompt would land on the viewer's screen and wait for a key: no
// password is ever given.
const char* NoPassword(const char* /*prompt*/, http_t* /*http*/, const char* /*method*/,
                       const char* /*resource*/, void* /*user_data*/) {
  return nullptr;
}

bool Succeeded(ipp_status_t status) {
  return status <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

// The spooler was not reached, or did not answer: the request may be tried
// again later.
bool Unanswered(ipp_status_t status) {
  return status >= IPP_STATUS_ERROR_INTERNAL;
}

std::string JobUri(int id) {
  char uri[64];
  std::snprintf(uri, sizeof uri, "ipp://localhost/jobs/%d", id);
  return uri;
}

// Whether the environment names the destination (CUPS looks at LPDEST, then
// PRINTER).
bool NamedInEnvironment() {
  for (const char* name : {"LPDEST", "PRINTER"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      return true;
    }
  }
  return false;
}

enum class JobState { kUnfinished, kEndedOrForeign, kUnknown };

// Whether a job is one of our listings that has not ended yet.
JobState QueryListingJob(const CupsLibrary& cups, http_t* http, int id) {
  ipp_t* request = cups.ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr,
                    JobUri(id).c_str());
  cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                    cups.cupsUser());
  static const char* const kWanted[] = {"job-name", "job-state"};
  cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2,
                     nullptr, kWanted);
  ipp_t* response = cups.cupsDoRequest(http, request, "/");
  const ipp_status_t status = cups.cupsLastError();
  if (response == nullptr || !Succeeded(status)) {
    cups.ippDelete(response);
    return Unanswered(status) ? JobState::kUnknown : JobState::kEndedOrForeign;
  }
  const char* name =
      cups.ippGetString(cups.ippFindAttribute(response, "job-name", IPP_TAG_NAME), 0, nullptr);
  const int state =
      cups.ippGetInteger(cups.ippFindAttribute(response, "job-state", IPP_TAG_ENUM), 0);
  const bool unfinished = name != nullptr && std::strcmp(name, kJobTitle) == 0 &&
                          state >= IPP_JSTATE_PENDING && state <= IPP_JSTATE_STOPPED;
  cups.ippDelete(response);
  return unfinished ? JobState::kUnfinished : JobState::kEndedOrForeign;
}

}  // namespace

/// A connection of our own to the spooler, whose waits all end at its
/// deadline, and the job it carries.
struct CupsPrinter::SpoolerJob {
  explicit SpoolerJob(const CupsLibrary& library) : cups(library) {}
  SpoolerJob(const SpoolerJob&) = delete;
  SpoolerJob& operator=(const SpoolerJob&) = delete;
  ~SpoolerJob() {
    if (http != nullptr) {
      cups.httpClose(http);
    }
  }

  /// Gives the next requests this much time from now.
  void Allow(Clock::duration time) { deadline = Clock::now() + time; }

  /// Connects within the time allowed; false when the spooler cannot be reached.
  bool Connect(Clock::duration time) {
    Allow(time);
    const auto connect_ms = std::chrono::duration_cast<std::chrono::milliseconds>(time).count();
    http = cups.httpConnect2(cups.cupsServer(), cups.ippPort(), nullptr, AF_UNSPEC,
                             cups.cupsEncryption(), 1, static_cast<int>(connect_ms), nullptr);
    if (http == nullptr) {
      return false;
    }
    cups.httpSetTimeout(http, kWaitSlice_s, KeepWaiting, &deadline);
    return true;
  }

  /// Whether the last request went unanswered: the connection failed, or the
  /// spooler did not answer in time (its status then says nothing of that).
  bool Unanswered() const { return http != nullptr && cups.httpError(http) != 0; }

  /// Why the last request failed, in the spooler's words where it gave any.
  std::string Reason() const {
    const ipp_status_t status = cups.cupsLastError();
    const char* text = cups.cupsLastErrorString();
    if (!Succeeded(status) && text != nullptr && *text != '\0') {
      return EscapedForMessage(text);
    }
    // A connection that broke leaves the spooler's status as it was.
    const int error = http != nullptr ? cups.httpError(http) : 0;
    return error != 0 ? std::strerror(error) : "the print server stopped taking it";
  }

  const CupsLibrary& cups;
  http_t* http = nullptr;
  Clock::time_point deadline;
  std::string destination;
  int job_id = 0;
};

CupsPrinter::CupsPrinter(std::string library_soname) : library_soname_(std::move(library_soname)) {}

CupsPrinter::~CupsPrinter() = default;

std::string CupsPrinter::Unreachable() const {
  const char* server = cups_->cupsServer();
  return "the print server at " + EscapedForMessage(server != nullptr ? server : "") +
         " cannot be reached";
}

bool CupsPrinter::Open() {
  if (job_ != nullptr) {
    return false;
  }
  if (cups_ == nullptr) {
    std::string missing;
    cups_ = LoadCupsLibrary(library_soname_.c_str(), missing);
    if (cups_ == nullptr) {
      failure_ =
          "the CUPS library (" + EscapedForMessage(library_soname_) +
          (missing.empty() ? ") is not installed" : ") cannot be used: it has no " + missing);
      return false;
    }
    cups_->cupsSetPasswordCB2(NoPassword, nullptr);
  }
  const CupsLibrary& cups = *cups_;
  auto connection = std::make_unique<SpoolerJob>(cups);
  if (!connection->Connect(kAnswerTime)) {
    failure_ = Unreachable();
    return false;
  }
  CancelLeftJobs(*connection);

  cups_dest_t* destination = cups.cupsGetNamedDest(connection->http, nullptr, nullptr);
  if (destination == nullptr) {
    if (connection->Unanswered()) {
      failure_ = Unreachable();
    } else if (NamedInEnvironment()) {
      // The variable's destination is missing: CUPS says so.
      failure_ = "no default printer: " + connection->Reason();
    } else {
      failure_ = "no default printer (lpstat -d; set one with lpoptions -d NAME)";
    }
    return false;
  }
  connection->destination = destination->name;
  // The destination's saved options apply to the job, as they do for lp.
  connection->job_id = cups.cupsCreateJob(connection->http, destination->name, kJobTitle,
                                          destination->num_options, destination->options);
  cups.cupsFreeDests(1, destination);
  if (connection->job_id == 0) {
    failure_ = connection->Unanswered() ? Unreachable()
                                        : "the printer refused the job: " + connection->Reason();
    return false;
  }
  job_ = std::move(connection);
  if (cups.cupsStartDocument(job_->http, job_->destination.c_str(), job_->job_id, kJobTitle,
                             CUPS_FORMAT_TEXT, 1) != HTTP_STATUS_CONTINUE) {
    failure_ = "the printer refused the job: " + job_->Reason();
    AbandonJob();
    return false;
  }
  // Until the job is finished, a printout cut short by the end of the
  // process is lost.
  failure_ = "the job was lost on the way: dirview ended before it was sent";
  return true;
}

bool CupsPrinter::Write(const BYTE* bytes, USHORT count) {
  if (job_ == nullptr) {
    return false;
  }
  const std::string text = PrinterText(bytes, count);
  if (text.empty()) {
    return true;
  }
  job_->Allow(kAnswerTime);
  if (cups_->cupsWriteRequestData(job_->http, text.data(), text.size()) != HTTP_STATUS_CONTINUE) {
    failure_ = "the job was lost on the way: " + job_->Reason();
    AbandonJob();
    return false;
  }
  return true;
}

bool CupsPrinter::Close() {
  if (job_ == nullptr) {
    return false;
  }
  job_->Allow(kAnswerTime);
  if (!Succeeded(cups_->cupsFinishDocument(job_->http, job_->destination.c_str()))) {
    failure_ = "the job was lost on the way: " + job_->Reason();
    AbandonJob();
    return false;
  }
  job_.reset();
  failure_.clear();
  return true;
}

void CupsPrinter::AbandonJob() {
  LeftJob job{job_->destination, job_->job_id};
  // The job's connection stops in the middle of a request: drop it.
  job_.reset();
  SpoolerJob cancel(*cups_);
  if (cancel.Connect(kCancelTime)) {
    const ipp_status_t status =
        cups_->cupsCancelJob2(cancel.http, job.destination.c_str(), job.id, 0);
    if (!Unanswered(status)) {
      return;
    }
  }
  if (left_jobs_.size() < kLeftJobsKept) {
    left_jobs_.push_back(std::move(job));
  }
}

void CupsPrinter::CancelLeftJobs(SpoolerJob& connection) {
  std::vector<LeftJob> still_left;
  for (LeftJob& job : left_jobs_) {
    bool done = false;
    switch (QueryListingJob(*cups_, connection.http, job.id)) {
      case JobState::kUnfinished:
        done =
            !Unanswered(cups_->cupsCancelJob2(connection.http, job.destination.c_str(), job.id, 0));
        break;
      case JobState::kEndedOrForeign:
        done = true;
        break;
      case JobState::kUnknown:
        break;
    }
    if (!done) {
      still_left.push_back(std::move(job));
    }
  }
  left_jobs_ = std::move(still_left);
}

std::string PrinterText(const BYTE* bytes, USHORT count) {
  if (count == 2 && bytes[0] == '\r' && bytes[1] == '\n') {
    return "\r\n";
  }
  // Any other CR or LF is a character of a row (a host name can hold one):
  // sent as it stood, it would start a line the printout never wrote.
  std::string text;
  text.reserve(count);
  for (USHORT i = 0; i < count; ++i) {
    AppendUtf8(CodePageGlyph(bytes[i]), text);
  }
  return text;
}
