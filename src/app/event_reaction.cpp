#include "app/event_reaction.hpp"

#include "common/strings.hpp"

namespace kivotos::app {

namespace {

std::string text_field(const nlohmann::json& event, const char* name) {
    auto found = event.find(name);
    if (found == event.end() || found->is_null()) return {};
    if (found->is_string()) return found->get<std::string>();
    return found->dump();
}

long number_field(const nlohmann::json& event, const char* name, long fallback) {
    auto found = event.find(name);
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

BarChange counting(long done, long total, std::string text) {
    return {BarChange::Mode::counting, done, total, std::move(text)};
}
BarChange scanning(std::string text) {
    return {BarChange::Mode::scanning, 0, 0, std::move(text)};
}

}  // namespace

EventReaction react_to_event(const nlohmann::json& event, std::set<std::string>& more_pages) {
    EventReaction r;
    if (!event.is_object()) return r;
    const std::string name = text_field(event, "event");
    const std::string client = text_field(event, "client");

    if (name == "client_scan") {
        r.bar = scanning("σάρωση myDATA…");
        r.status = Message{client + ": αναζήτηση νέων παραστατικών στο myDATA…", "info"};
    } else if (name == "scan_page") {
        r.bar = scanning("σάρωση σελίδας " + std::to_string(number_field(event, "page", 1)) + "…");
    } else if (name == "client_start") {
        const long total = number_field(event, "total", 0);
        r.bar = counting(0, total, "0/" + std::to_string(total));
    } else if (name == "progress") {
        const long done = number_field(event, "done", 0);
        const long total = std::max(1L, number_field(event, "total", 1));
        const long percent = 100 * done / total;
        r.bar = counting(
            done, total,
            std::to_string(done) + "/" + std::to_string(total) + " (" + std::to_string(percent) + "%)");
    } else if (name == "client_done") {
        if (number_field(event, "scanned", 0) == 0) {
            r.bar = counting(1, 1, "κανένα νέο");
            r.status = Message{client + ": κανένα νέο παραστατικό.", "info"};
        } else {
            const long saved = number_field(event, "saved", 0);
            const long failed = number_field(event, "failed", 0);
            r.status = Message{client + ": κατέβηκαν " + std::to_string(saved) + ", απέτυχαν " +
                                   std::to_string(failed) + ".",
                               failed == 0 ? "ok" : "warn"};
        }
    } else if (name == "period_chunk") {
        r.status = Message{"Άντληση περιόδου — μήνας " + std::to_string(number_field(event, "index", 1)) +
                               "/" + std::to_string(number_field(event, "total", 1)) + " (" +
                               text_field(event, "label") + ")…",
                           "info"};
    } else if (name == "drain_round") {
        r.status = Message{client + ": έχει πολλά παραστατικά — συνεχίζει μόνο του (γύρος " +
                               std::to_string(number_field(event, "round", 2)) + "/" +
                               std::to_string(number_field(event, "total", 5)) + ")…",
                           "info"};
    } else if (name == "more_pages") {
        more_pages.insert(client);
        r.status = Message{client + ": μένουν κι άλλα παραστατικά — ξαναπάτα «Κατέβασμα».", "warn"};
        r.log = Message{
            "ΠΡΟΣΟΧΗ: ο «" + client +
                "» έχει κι άλλα παραστατικά — ξαναπάτα «▶ Κατέβασμα» για να συνεχίσει από εκεί που έμεινε.",
            "warn"};
    } else if (name == "lock_busy") {
        // Who holds the folder, said by a worker that another job's lock refused.
        r.status = Message{text_field(event, "holder"), "warn"};
        r.lock_holder = true;
    } else if (name == "run_done") {
        if (!more_pages.empty()) {
            r.bar = counting(1, 1, "μένουν κι άλλα");
            // std::set keeps the names sorted.
            r.status =
                Message{"Μένουν κι άλλα παραστατικά σε: " +
                            join(std::vector<std::string>(more_pages.begin(), more_pages.end()), ", ") +
                            ". Ξαναπάτα «Κατέβασμα».",
                        "warn"};
        } else {
            r.bar = counting(1, 1, "ολοκληρώθηκε");
        }
    }
    return r;
}

}  // namespace kivotos::app
