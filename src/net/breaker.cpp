// Host admission, the circuit breaker, pauses recorded in the cooldown file and the
// run's skip summary.
#include "common/dates.hpp"
#include "common/output.hpp"
#include "net/cooldown_file.hpp"
#include "net/fetch_session_impl.hpp"

namespace kivotos::net {

namespace {

// "HH:MM" of a "YYYY-MM-DDTHH:MM:SS" text.
std::string hours_minutes(const std::string& datetime) {
    // "2024-05-01T14:30:00" gives "14:30"; a text too short to hold the minutes comes back whole.
    return datetime.size() >= 16 ? datetime.substr(11, 5) : datetime;
}

}  // namespace

// Reads the file on first use and serves the same copy afterwards. It dereferences cooldown_path,
// so callers check first that one is set.
CooldownCache& FetchSession::Impl::cache() {
    if (cooldown_cache) return *cooldown_cache;
    auto read = read_cooldown_file(*cooldown_path);
    if (read) {
        cooldown_cache = std::move(*read);
    } else {
        // Written back from an empty start, the file would lose every other host's pause:
        // this run keeps its pauses in memory and leaves the file as it is.
        cooldown_unreadable = true;
        cooldown_cache = CooldownCache::object();
        log(LineKind::warn,
            "    Προειδοποίηση: το " + std::string(COOLDOWN_FILE) + " δεν διαβάστηκε (" + read.error() +
                ") - οι παύσεις που έχει δεν ισχύουν σε αυτό το τρέξιμο και δεν ξαναγράφεται.");
    }
    return *cooldown_cache;
}

// The key joins the host with this machine's local address for it, so a pause noted on one network
// does not hold on another. The result is kept for the session, which makes note_host_blocked
// write under the same key that host_cooldown_until looks up.
std::string FetchSession::cooldown_key(const std::string& host) {
    auto found = impl_->cooldown_keys.find(host);
    if (found != impl_->cooldown_keys.end()) return found->second;
    std::optional<std::string> address;
    try {
        address = impl_->hooks.local_address(host);
    } catch (...) {
        // A failed lookup must not stop the download; the key then ends in "?", as it does for an
        // empty address.
        address.reset();
    }
    std::string key = host + "|" + (address && !address->empty() ? *address : std::string("?"));
    impl_->cooldown_keys.emplace(host, key);
    return key;
}

// Gives the end of a pause still running for this host and address. A missing entry, one that is
// not text, one that does not parse as a date and one already over all count as no pause.
std::optional<std::string> FetchSession::host_cooldown_until(const std::string& host) {
    if (!impl_->cooldown_path) return std::nullopt;
    const CooldownCache& cache = impl_->cache();
    auto member = cache.find(cooldown_key(host));
    if (member == cache.end() || !member->is_string()) return std::nullopt;
    auto until = comparable_local_datetime(member->get_ref<const std::string&>());
    if (!until) return std::nullopt;
    // The clock goes through the same conversion as the stored text, so the two compare in one
    // form. A pause ending exactly now is over.
    auto now = comparable_local_datetime(local_iso_seconds(impl_->hooks.wall_now()));
    if (!now || *until <= *now) return std::nullopt;
    // Nineteen characters reach the seconds, the length of YYYY-MM-DDTHH:MM:SS.
    return until->substr(0, 19);
}

// Starts a pause of COOLDOWN_MINUTES from now and returns its end. Without a cooldown file nothing
// is recorded and the result is absent, so only the tripped set holds the host back.
std::optional<std::string> FetchSession::note_host_blocked(const std::string& host) {
    if (!impl_->cooldown_path) return std::nullopt;
    auto now = impl_->hooks.wall_now();
    std::string now_text = local_iso_seconds(now);
    std::string until = local_iso_seconds(now + std::chrono::minutes(COOLDOWN_MINUTES));
    CooldownCache fresh = live_members(impl_->cache(), now_text);
    fresh[cooldown_key(host)] = until;
    // The cache is replaced before the write, so host_cooldown_until sees the new pause whatever
    // becomes of the file.
    impl_->cooldown_cache = fresh;
    // A failed write (or a file that could not be read) leaves the pause in force for
    // this run through the cache.
    if (!impl_->cooldown_unreadable) write_cooldown_file(*impl_->cooldown_path, fresh);
    return until;
}

// Says whether a request to the host may go ahead, and counts each refusal for breaker_summary.
// The tripped set is asked first: a host that failed in this run was already reported by
// report_connection_failure, so the pause message is not logged for it as well.
bool FetchSession::admit(const std::string& host) {
    if (impl_->tripped.count(host)) {
        ++impl_->skipped[host];
        return false;
    }
    if (auto until = host_cooldown_until(host)) {
        // insert reports true only the first time, so many documents of one host give one message.
        if (impl_->announced.insert(host).second) {
            log(LineKind::warn, "    ΠΑΥΣΗ: ο διακομιστής " + host +
                                    " μας απέκλεισε πρόσφατα - τα παραστατικά του παραλείπονται μέχρι τις " +
                                    hours_minutes(*until) +
                                    " και μένουν εκκρεμή. Ξαναδοκίμασε μετά, ή αμέσως από άλλο δίκτυο (π.χ. "
                                    "hotspot κινητού).");
        }
        ++impl_->skipped[host];
        return false;
    }
    return true;
}

// An answer ends the run of failures, so only consecutive ones add up to a trip. A host already
// tripped stays tripped.
void FetchSession::report_answer(const std::string& host) {
    impl_->failures.erase(host);
}

void FetchSession::report_connection_failure(const std::string& host) {
    int count = ++impl_->failures[host];
    // Failures after the trip are still counted, but the pause is not extended and the warning is
    // not repeated.
    if (count < BREAKER_TRIP_AFTER || impl_->tripped.count(host)) return;
    impl_->tripped.insert(host);
    // Absent when no cooldown file is set, and the message then names no hour.
    auto until = note_host_blocked(host);
    std::string again =
        until ? "Ξαναδοκιμάζονται μετά τις " + hours_minutes(*until) + " (ή αμέσως από άλλο δίκτυο)."
              : std::string("Ξαναδοκιμάζονται στο επόμενο.");
    log(LineKind::warn, "    ΠΡΟΣΟΧΗ: ο διακομιστής " + host + " δεν απαντά (" + std::to_string(count) +
                            " συνεχόμενες αποτυχίες σύνδεσης) - τα υπόλοιπα παραστατικά του παραλείπονται σε "
                            "αυτό το τρέξιμο και "
                            "μένουν "
                            "εκκρεμή. " +
                            again);
}

// Leaves the counts in place, so a second call would log the same totals again.
void FetchSession::breaker_summary() {
    for (const auto& [host, count] : impl_->skipped) {
        if (count <= 0) continue;
        log(LineKind::warn,
            "Παραλείφθηκαν " + std::to_string(count) + " παραστατικά του " + host +
                " επειδή δεν απαντούσε ή μας είχε αποκλείσει - μένουν εκκρεμή για το επόμενο τρέξιμο.");
    }
}

bool FetchSession::is_tripped(const std::string& host) const {
    return impl_->tripped.count(host) != 0;
}

// Looks the host up with find, since operator[] would add a zero entry for each host asked about.
int FetchSession::failure_count(const std::string& host) const {
    auto found = impl_->failures.find(host);
    return found == impl_->failures.end() ? 0 : found->second;
}

int FetchSession::skipped_count(const std::string& host) const {
    auto found = impl_->skipped.find(host);
    return found == impl_->skipped.end() ? 0 : found->second;
}

}  // namespace kivotos::net
