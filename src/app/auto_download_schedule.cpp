#include "app/auto_download_schedule.hpp"

#include <cstdio>

namespace kivotos::app {
namespace {

constexpr const char* MEMBER = "auto_download";

std::optional<Date> date_member(const nlohmann::json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return parse_iso_date(it->get<std::string>());
}

}  // namespace

AutoDownloadDecision decide_auto_download(const AutoDownloadState& state, const LocalMoment& now,
                                          bool job_running, bool window_just_opened) {
    using Action = AutoDownloadDecision::Action;
    if (!state.settings.enabled) return {};
    if (state.first_day && now.date < *state.first_day) return {};
    if (state.last_run && *state.last_run >= now.date) return {};
    if (now.minute < state.settings.minute) return {};
    const auto reason = window_just_opened && now.minute > state.settings.minute
                            ? AutoDownloadReason::missed_while_closed
                            : AutoDownloadReason::time_reached;
    return {job_running ? Action::wait_for_job : Action::start, reason};
}

AutoDownloadState change_auto_download(AutoDownloadState state, const AutoDownloadSettings& settings,
                                       const LocalMoment& now) {
    const bool turned_on = settings.enabled && !state.settings.enabled;
    const bool time_moved = settings.minute != state.settings.minute;
    state.settings = settings;
    if (settings.enabled && (turned_on || time_moved))
        state.first_day = now.minute >= settings.minute ? add_days(now.date, 1) : now.date;
    return state;
}

bool first_run_is_today(const AutoDownloadState& state, const LocalMoment& now) {
    if (!state.settings.enabled) return false;
    if (state.first_day && *state.first_day > now.date) return false;
    if (state.last_run && *state.last_run >= now.date) return false;
    return now.minute < state.settings.minute;
}

std::optional<int> parse_time_of_day(std::string_view text) {
    auto digit = [&](size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    if (text.size() != 5 || text[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4))
        return std::nullopt;
    const int hours = (text[0] - '0') * 10 + (text[1] - '0');
    const int minutes = (text[3] - '0') * 10 + (text[4] - '0');
    if (hours > 23 || minutes > 59) return std::nullopt;
    return hours * 60 + minutes;
}

std::string format_time_of_day(int minute) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d:%02d", (minute / 60) % 24, minute % 60);
    return buf;
}

AutoDownloadState read_auto_download(const nlohmann::json& ui_state) {
    AutoDownloadState state;
    if (!ui_state.is_object()) return state;
    const auto it = ui_state.find(MEMBER);
    if (it == ui_state.end() || !it->is_object()) return state;
    const nlohmann::json& member = *it;
    if (const auto enabled = member.find("enabled"); enabled != member.end() && enabled->is_boolean())
        state.settings.enabled = enabled->get<bool>();
    if (const auto time = member.find("time"); time != member.end() && time->is_string())
        state.settings.minute =
            parse_time_of_day(time->get<std::string>()).value_or(DEFAULT_AUTO_DOWNLOAD_MINUTE);
    state.last_run = date_member(member, "last_run");
    state.first_day = date_member(member, "first_day");
    return state;
}

void write_auto_download(nlohmann::json& ui_state, const AutoDownloadState& state) {
    if (!ui_state.is_object()) ui_state = nlohmann::json::object();
    nlohmann::json member = {{"enabled", state.settings.enabled},
                             {"time", format_time_of_day(state.settings.minute)}};
    if (state.last_run) member["last_run"] = format_iso_date(*state.last_run);
    if (state.first_day) member["first_day"] = format_iso_date(*state.first_day);
    ui_state[MEMBER] = std::move(member);
}

std::string auto_download_reason_text(AutoDownloadReason reason, int minute) {
    const std::string head = "Αυτόματη λήψη της ημέρας (ώρα " + format_time_of_day(minute) + ")";
    if (reason == AutoDownloadReason::missed_while_closed)
        return head + ": η ώρα πέρασε όσο το πρόγραμμα ήταν κλειστό.";
    return head + ".";
}

std::string auto_download_wait_text(int minute) {
    return "Αυτόματη λήψη της ημέρας (ώρα " + format_time_of_day(minute) +
           "): ξεκινά μόλις τελειώσει η εργασία που τρέχει.";
}

std::string auto_download_setting_text(const AutoDownloadState& state, const LocalMoment& now) {
    if (!state.settings.enabled) return "Η αυτόματη λήψη απενεργοποιήθηκε.";
    return "Αυτόματη λήψη κάθε μέρα στις " + format_time_of_day(state.settings.minute) + " — η πρώτη " +
           (first_run_is_today(state, now) ? "σήμερα." : "αύριο.");
}

}  // namespace kivotos::app
