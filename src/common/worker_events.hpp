#pragma once
// The contract between the workers and the window: every event a worker writes (one
// line, JSON_EVENT_PREFIX and a JSON object, with --json-events; output.hpp), by name,
// with its fields in the order they are written, and how a log line's kind reaches the
// window. The workers write each event through its struct and emit() below; the window
// reads the same names (text_field, number_field).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/output.hpp"

namespace kivotos::event {

// The events' names ("event", the object's last member).
inline constexpr std::string_view RUN_START = "run_start";
inline constexpr std::string_view CLIENT_SCAN = "client_scan";
inline constexpr std::string_view SCAN_PAGE = "scan_page";
inline constexpr std::string_view CLIENT_START = "client_start";
inline constexpr std::string_view PROGRESS = "progress";
inline constexpr std::string_view CLIENT_DONE = "client_done";
inline constexpr std::string_view DRAIN_ROUND = "drain_round";
inline constexpr std::string_view MORE_PAGES = "more_pages";
inline constexpr std::string_view PERIOD_CHUNK = "period_chunk";
inline constexpr std::string_view RUN_DONE = "run_done";
inline constexpr std::string_view CLIENT_RESULT = "client_result";
inline constexpr std::string_view WORKBOOK_FAILED = "workbook_failed";
inline constexpr std::string_view LOCK_BUSY = "lock_busy";
inline constexpr std::string_view CREDENTIALS_CHECK = "credentials_check";
inline constexpr std::string_view LINE_KIND = "line_kind";

// The fields' names.
inline constexpr std::string_view EVENT = "event";
inline constexpr std::string_view CLIENT = "client";
inline constexpr std::string_view CLIENTS = "clients";
inline constexpr std::string_view MODE = "mode";
inline constexpr std::string_view PAGE = "page";
inline constexpr std::string_view TOTAL = "total";
inline constexpr std::string_view KIND = "kind";
inline constexpr std::string_view DONE = "done";
inline constexpr std::string_view SAVED = "saved";
inline constexpr std::string_view FAILED = "failed";
inline constexpr std::string_view MARK = "mark";
inline constexpr std::string_view SCANNED = "scanned";
inline constexpr std::string_view DEFERRED = "deferred";
inline constexpr std::string_view NO_LINK = "no_link";
inline constexpr std::string_view DUPLICATES = "duplicates";
inline constexpr std::string_view ROUND = "round";
inline constexpr std::string_view ENDPOINT = "endpoint";
inline constexpr std::string_view INDEX = "index";
inline constexpr std::string_view LABEL = "label";
inline constexpr std::string_view JOB = "job";
inline constexpr std::string_view FILE = "file";
inline constexpr std::string_view CAUSE = "cause";
inline constexpr std::string_view HOLDER = "holder";
inline constexpr std::string_view ANSWER = "answer";
inline constexpr std::string_view STATUS = "status";

// What a client's work is ("kind" of client_start and client_done) and what a run is
// ("mode" of run_start; "job" of client_result).
inline constexpr std::string_view KIND_DOWNLOAD = "download";
inline constexpr std::string_view KIND_PENDING = "pending";
inline constexpr std::string_view KIND_PERIOD = "period";

// One struct per event, its members in the order its fields are written.
struct RunStart {
    std::string clients;    // the --client value, or "all"
    std::string_view mode;  // KIND_PENDING for a pending-only run, else KIND_DOWNLOAD
};
struct ClientScan {
    std::string client;
};
struct ScanPage {
    std::string client;
    std::int64_t page = 0;  // from 1 within the pass
};
struct ClientStart {
    std::string client;
    std::int64_t total = 0;
    std::string_view kind;
};
struct Progress {
    std::string client;
    std::int64_t done = 0;
    std::int64_t total = 0;
    std::int64_t saved = 0;
    std::int64_t failed = 0;
    std::string mark;
};
// The counts that a daily pass that found documents adds to its client_done.
struct PassCounts {
    std::int64_t deferred = 0;
    std::int64_t no_link = 0;
    std::int64_t duplicates = 0;
};
struct ClientDone {
    std::string client;
    std::string_view kind;
    std::int64_t scanned = 0;
    std::int64_t saved = 0;
    std::int64_t failed = 0;
    std::optional<PassCounts> pass;
};
struct DrainRound {
    std::string client;
    std::int64_t round = 0;  // the round about to start
    std::int64_t total = 0;
};
struct MorePages {
    std::string client;
    std::string endpoint;
};
struct PeriodChunk {
    std::int64_t index = 0;  // from 1
    std::int64_t total = 0;
    std::string label;  // YYYY-MM
};
struct RunDone {};
// How the run handled a client: its `record` is the client's last-run record as the
// state keeps it (office/last_run.hpp), flags as 0 or 1.
struct ClientResult {
    std::string client;
    std::string_view job;  // KIND_DOWNLOAD or KIND_PENDING
    std::vector<EventField> record;
};
struct WorkbookFailed {
    std::string client;
    std::string file;
    std::string cause;
};
// Who holds the folder, for a worker that another job's lock refused.
struct LockBusy {
    std::string holder;
};
struct CredentialsCheck {
    std::string_view answer;  // accepted, refused, unreachable
    std::int64_t status = 0;
    std::string cause;
};

// Writes the event when events are on (output.hpp's emit).
void emit(const RunStart& e);
void emit(const ClientScan& e);
void emit(const ScanPage& e);
void emit(const ClientStart& e);
void emit(const Progress& e);
void emit(const ClientDone& e);
void emit(const DrainRound& e);
void emit(const MorePages& e);
void emit(const PeriodChunk& e);
void emit(const RunDone& e);
void emit(const ClientResult& e);
void emit(const WorkbookFailed& e);
void emit(const LockBusy& e);
void emit(const CredentialsCheck& e);

// A log line's kind (`line_kind`, field `kind`: ok, err, warn, info) travels as an event
// written just before the line, and only to a window that asks for it by this variable
// of the worker's environment ("1"): older windows and the plain event stream stay as
// they were. The window colours such a line by the kind, and any other line (an older
// worker's, or one whose writer gave no kind) by the keywords of its text.
inline constexpr std::string_view LINE_KINDS_ENVIRONMENT = "KIVOTOS_LINE_KINDS";
std::string_view line_kind_name(LineKind kind);

// Reading an event, for the window. The event's name; a text field (a number as its
// digits, empty when missing); a number field (a text of digits read as one, the
// fallback when missing or not a number).
std::string name_of(const nlohmann::json& event);
std::string text_field(const nlohmann::json& event, std::string_view field);
long number_field(const nlohmann::json& event, std::string_view field, long fallback = 0);

}  // namespace kivotos::event
