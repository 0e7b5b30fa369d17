#include <stdexcept>

#include "common/output.hpp"
#include "common/worker_events.hpp"
#include "download_invoices/client_sync.hpp"
#include "download_invoices/drain.hpp"
#include "platform/platform.hpp"

namespace kivotos::download {

SyncOutcome drain_client(net::FetchSession& session, const std::filesystem::path& app_dir,
                         const office::ClientRecord& client, office::State& state,
                         const SyncSettings& settings, const std::filesystem::path& state_path) {
    const std::string name = client_name(client);
    const std::string prefix = "[" + name + "] " + settings.operation + ": ";
    SyncOutcome all;
    for (int round = 1; round <= MAX_DRAIN_ROUNDS; ++round) {
        const SyncOutcome pass = process_client(session, app_dir, client, state, settings);
        all.saved += pass.saved;
        all.failed += pass.failed;
        all.stop = pass.stop;
        all.http_status = pass.http_status;
        all.folder_unusable = all.folder_unusable || pass.folder_unusable;
        all.more = pass.more;
        if (!pass.more) return all;
        // A capped round is saved at once, so the next one (or a kill) loses nothing.
        if (auto saved = office::save_client_state(state_path, state, name); !saved)
            throw std::runtime_error("cannot save " + platform::from_path(state_path) + ": " + saved.error());
        if (round == MAX_DRAIN_ROUNDS) break;
        log(prefix + "συνέχεια - γύρος " + std::to_string(round + 1) + "/" +
            std::to_string(MAX_DRAIN_ROUNDS) + "...");
        event::emit(event::DrainRound{name, round + 1, MAX_DRAIN_ROUNDS});
        pause_for(settings.pauses, settings.pauses.between_rounds);
    }
    log(LineKind::warn, "[" + name +
                            "] ΠΡΟΣΟΧΗ: ο πελάτης έχει ΚΙ ΑΛΛΑ παραστατικά που δεν πρόλαβαν να διαβαστούν σε "
                            "αυτό το τρέξιμο (" +
                            std::to_string(MAX_DRAIN_ROUNDS) + " γύροι x " +
                            std::to_string(settings.max_pages) +
                            " σελίδες). Ξαναπάτα «Κατέβασμα» - συνεχίζει από εκεί που έμεινε.");
    event::emit(event::MorePages{name, settings.operation});
    return all;
}

}  // namespace kivotos::download
