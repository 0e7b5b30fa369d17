#include "common/worker_events.hpp"

namespace kivotos::event {

void emit(const RunStart& e) {
    kivotos::emit(RUN_START, {{CLIENTS, e.clients}, {MODE, e.mode}});
}

void emit(const ClientScan& e) {
    kivotos::emit(CLIENT_SCAN, {{CLIENT, e.client}});
}

void emit(const ScanPage& e) {
    kivotos::emit(SCAN_PAGE, {{CLIENT, e.client}, {PAGE, e.page}});
}

void emit(const ClientStart& e) {
    kivotos::emit(CLIENT_START, {{CLIENT, e.client}, {TOTAL, e.total}, {KIND, e.kind}});
}

void emit(const Progress& e) {
    kivotos::emit(PROGRESS, {{CLIENT, e.client},
                             {DONE, e.done},
                             {TOTAL, e.total},
                             {SAVED, e.saved},
                             {FAILED, e.failed},
                             {MARK, e.mark}});
}

void emit(const ClientDone& e) {
    std::vector<EventField> fields = {
        {CLIENT, e.client}, {KIND, e.kind}, {SCANNED, e.scanned}, {SAVED, e.saved}, {FAILED, e.failed}};
    if (e.pass) {
        fields.emplace_back(DEFERRED, e.pass->deferred);
        fields.emplace_back(NO_LINK, e.pass->no_link);
        fields.emplace_back(DUPLICATES, e.pass->duplicates);
    }
    kivotos::emit(CLIENT_DONE, fields);
}

void emit(const DrainRound& e) {
    kivotos::emit(DRAIN_ROUND, {{CLIENT, e.client}, {ROUND, e.round}, {TOTAL, e.total}});
}

void emit(const MorePages& e) {
    kivotos::emit(MORE_PAGES, {{CLIENT, e.client}, {ENDPOINT, e.endpoint}});
}

void emit(const PeriodChunk& e) {
    kivotos::emit(PERIOD_CHUNK, {{INDEX, e.index}, {TOTAL, e.total}, {LABEL, e.label}});
}

void emit(const RunDone&) {
    kivotos::emit(RUN_DONE);
}

void emit(const ClientResult& e) {
    std::vector<EventField> fields = {{CLIENT, e.client}, {JOB, e.job}};
    fields.insert(fields.end(), e.record.begin(), e.record.end());
    kivotos::emit(CLIENT_RESULT, fields);
}

void emit(const WorkbookFailed& e) {
    kivotos::emit(WORKBOOK_FAILED, {{CLIENT, e.client}, {FILE, e.file}, {CAUSE, e.cause}});
}

void emit(const LockBusy& e) {
    kivotos::emit(LOCK_BUSY, {{HOLDER, e.holder}});
}

void emit(const CredentialsCheck& e) {
    kivotos::emit(CREDENTIALS_CHECK, {{ANSWER, e.answer}, {STATUS, e.status}, {CAUSE, e.cause}});
}

std::string_view line_kind_name(LineKind kind) {
    switch (kind) {
        case LineKind::ok:
            return "ok";
        case LineKind::err:
            return "err";
        case LineKind::warn:
            return "warn";
        case LineKind::info:
            return "info";
        case LineKind::none:
            break;
    }
    return {};
}

std::string name_of(const nlohmann::json& event) {
    return text_field(event, EVENT);
}

std::string text_field(const nlohmann::json& event, std::string_view field) {
    if (!event.is_object()) return {};
    const auto found = event.find(field);
    if (found == event.end() || found->is_null()) return {};
    if (found->is_string()) return found->get<std::string>();
    return found->dump();
}

long number_field(const nlohmann::json& event, std::string_view field, long fallback) {
    if (!event.is_object()) return fallback;
    const auto found = event.find(field);
    if (found == event.end()) return fallback;
    if (found->is_number()) return found->get<long>();
    if (found->is_string()) {
        try {
            return std::stol(found->get<std::string>());
        } catch (...) {
        }
    }
    return fallback;
}

}  // namespace kivotos::event
