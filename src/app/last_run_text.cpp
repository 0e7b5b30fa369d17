#include "app/last_run_text.hpp"

#include <vector>

namespace kivotos::app {

using office::ClientResult;

namespace {

constexpr std::string_view FOLDER_ADVICE =
    "Έλεγξε ότι ο φάκελος αποθήκευσης υπάρχει και δέχεται αρχεία (δίσκος, δικτυακός φάκελος, δικαιώματα)· "
    "ό,τι δεν αποθηκεύτηκε μένει εκκρεμές.";

std::string pdfs(long n) {
    if (n == 0) return "κανένα νέο PDF";
    return std::to_string(n) + (n == 1 ? " νέο PDF" : " νέα PDF");
}

std::string pending_part(long n) {
    return n > 0 ? ", " + std::to_string(n) + " εκκρεμή" : std::string();
}

Tone tone_of(const LastRun& r) {
    switch (r.result) {
        case ClientResult::read:
            return r.more_pages ? Tone::warn : Tone::ok;
        case ClientResult::unreachable:
            return Tone::warn;
        case ClientResult::refused:
        case ClientResult::folder:
            break;
    }
    return Tone::err;
}

std::string status_part(const LastRun& r) {
    return r.http_status ? " (" + std::to_string(r.http_status) + ")" : std::string();
}

std::string run_sentence(const LastRun& r, const std::string& when) {
    const std::string lead = "Τελευταία λήψη " + when + ": ";
    switch (r.result) {
        case ClientResult::read:
            if (r.more_pages)
                return lead + "διαβάστηκε μόνο ένα μέρος — ο πελάτης έχει κι άλλα παραστατικά στο myDATA (" +
                       pdfs(r.new_pdfs) + pending_part(r.pending) +
                       "). Πάτα «▶ Κατέβασμα» για να συνεχίσει από εκεί που έμεινε.";
            return lead + "διαβάστηκε πλήρως — " + pdfs(r.new_pdfs) + pending_part(r.pending) + ".";
        case ClientResult::refused:
            if (r.via_office)
                return lead + "ΔΕΝ διαβάστηκε — το myDATA αρνήθηκε την πρόσβαση του γραφείου στον πελάτη" +
                       status_part(r) +
                       ". Ο πελάτης πρέπει να εξουσιοδοτήσει το γραφείο (λογιστή) στο TAXISnet· μετά "
                       "διαβάζεται κανονικά.";
            return lead + "ΔΕΝ διαβάστηκε — το myDATA απέρριψε τους κωδικούς του πελάτη" + status_part(r) +
                   ". Έλεγξε το aade_user_id και το subscription_key στα «Στοιχεία» του πελάτη (με «Έλεγχος "
                   "σύνδεσης»).";
        case ClientResult::unreachable: {
            std::string text = lead + "ΔΕΝ διαβάστηκε — " + office::not_read_reason(r) +
                               ". Ξαναζητείται στο επόμενο κατέβασμα· δεν χάνεται κανένα παραστατικό.";
            if (r.via_office && r.cause == office::CAUSE_HTTP)
                text += " Αν επιμένει, έλεγξε ότι ο πελάτης έχει εξουσιοδοτήσει το γραφείο στο TAXISnet.";
            return text;
        }
        case ClientResult::folder:
            break;
    }
    return lead + "σταμάτησε — ο φάκελος του πελάτη δεν γράφεται. " + std::string(FOLDER_ADVICE);
}

std::string retry_sentence(const LastRun& r, const std::string& when) {
    const std::string lead = "Τελευταία λήψη εκκρεμών " + when + ": ";
    if (r.result == ClientResult::folder)
        return lead + "σταμάτησε — ο φάκελος του πελάτη δεν γράφεται. " + std::string(FOLDER_ADVICE);
    std::string text = lead + "κατέβηκαν " + std::to_string(r.new_pdfs) + " PDF";
    if (r.failed > 0) text += ", " + std::to_string(r.failed) + " απέτυχαν ξανά";
    return text + (r.pending > 0 ? " — μένουν " + std::to_string(r.pending) + " εκκρεμή."
                                 : " — δεν μένει εκκρεμές.");
}

}  // namespace

std::string_view tone_kind(Tone tone) {
    switch (tone) {
        case Tone::ok:
            return "ok";
        case Tone::warn:
            return "warn";
        case Tone::err:
            break;
    }
    return "err";
}

std::string short_time(std::string_view at, const Date& today) {
    // YYYY-MM-DDTHH:MM:SS
    if (at.size() < 16 || at[4] != '-' || at[7] != '-' || at[10] != 'T' || at[13] != ':')
        return std::string(at);
    const std::string_view year = at.substr(0, 4), month = at.substr(5, 2), day = at.substr(8, 2);
    std::string text = std::string(day) + "/" + std::string(month);
    if (year != std::to_string(today.year)) text += "/" + std::string(year);
    return text + " " + std::string(at.substr(11, 5));
}

std::optional<RowMark> row_mark(const std::optional<LastRun>& run, const Date& today) {
    if (!run) return std::nullopt;
    RowMark mark;
    mark.tone = tone_of(*run);
    std::string what;
    if (run->result != ClientResult::read)
        what = office::not_read_reason(*run);
    else if (run->more_pages)
        what = "διαβάστηκε μόνο ένα μέρος, μένουν κι άλλα";
    else
        what = "διαβάστηκε (" + pdfs(run->new_pdfs) + ")";
    mark.text = "Τελευταία λήψη " + short_time(run->at, today) + ": " + what;
    return mark;
}

std::vector<OverviewLine> overview_lines(const std::optional<LastRun>& run,
                                         const std::optional<LastRun>& retry, const Date& today) {
    std::vector<OverviewLine> lines;
    if (run) lines.push_back({tone_of(*run), run_sentence(*run, short_time(run->at, today))});
    if (retry && (!run || retry->at > run->at)) {
        const Tone tone = retry->result == ClientResult::folder ? Tone::err
                          : retry->failed > 0                   ? Tone::warn
                                                                : Tone::ok;
        lines.push_back({tone, retry_sentence(*retry, short_time(retry->at, today))});
    }
    return lines;
}

}  // namespace kivotos::app
