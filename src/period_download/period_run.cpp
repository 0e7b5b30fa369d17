#include "period_download/period_run.hpp"

#include <stdexcept>

#include "common/output.hpp"
#include "common/strings.hpp"
#include "common/worker_events.hpp"
#include "mydata/mydata_client.hpp"
#include "net/guarded_fetch.hpp"
#include "office/key_protection.hpp"
#include "office/office_credential.hpp"
#include "office/registry.hpp"
#include "office/state_store.hpp"
#include "period_download/period_fetch.hpp"
#include "platform/platform.hpp"
#include "render/render_stack.hpp"

namespace kivotos::period {
namespace fs = std::filesystem;
namespace {

// The closing step, however the chunk loop ends. (Each chunk's run lock is its own,
// released when the chunk ends, and never another job's.)
class ClosingSteps {
public:
    ClosingSteps() = default;
    ~ClosingSteps() {
        try {
            render::close_browser();
        } catch (...) {
        }
    }
    ClosingSteps(const ClosingSteps&) = delete;
    ClosingSteps& operator=(const ClosingSteps&) = delete;
};

std::optional<office::ClientRecord> find_client(const std::vector<office::ClientRecord>& records,
                                                const std::string& wanted,
                                                const std::optional<office::OfficeCredential>& office,
                                                const fs::path& clients_path) {
    for (const auto& r : records) {
        if (trim(r.client_folder_name) != wanted) continue;
        office::ClientRecord c;
        c.client_folder_name = trim(r.client_folder_name);
        c.afm = trim(r.afm);
        c.aade_user_id = trim(r.aade_user_id);
        // A key that cannot be unprotected here is sent empty, said first; myDATA's refusal
        // is logged.
        const std::string stored = trim(r.subscription_key);
        c.subscription_key = office::subscription_key_of(stored).value_or("");
        if (office::is_protected_key(stored) && c.subscription_key.empty()) {
            office::UnreadableKeys unreadable;
            const auto office_key =
                office::read_office_key_file(office::office_key_file_beside(clients_path));
            unreadable.add(office::key_problem(stored, office_key ? *office_key : std::nullopt),
                           c.client_folder_name);
            log(office::unreadable_keys_text(unreadable));
        }
        c.start_date = trim(r.start_date);
        c.output_folder = trim(r.output_folder);
        if (office && office::wants_office(c)) office::serve_through_office(c, *office);
        return c;
    }
    return std::nullopt;
}

}  // namespace

int run_period(const PeriodOptions& options, const fs::path& app_dir, const RunHooks& hooks) {
    set_events_enabled(options.json_events);
    net::FetchSession session;
    session.set_cooldown_path(app_dir / platform::to_path(net::COOLDOWN_FILE));

    auto from = parse_date(options.from);
    auto to = parse_date(options.to);
    if (!from || !to) {
        log(LineKind::err, "ΣΦΑΛΜΑ: οι ημερομηνίες θέλουν μορφή ΗΗ/ΜΜ/ΕΕΕΕ.");
        return 2;
    }

    const fs::path clients_path = fs::absolute(platform::to_path(options.clients));
    auto records = office::read_registry(clients_path);
    if (!records)
        throw std::runtime_error("cannot read the client registry " + options.clients + ": " +
                                 records.error());
    auto client =
        find_client(*records, options.client, office::load_office_credential(clients_path), clients_path);
    if (!client) {
        log(LineKind::err, "ΣΦΑΛΜΑ: ο πελάτης «" + options.client + "» δεν βρέθηκε στο clients.csv.");
        return 2;
    }
    // --base-dir only supplies the default; a relative output folder is the
    // application folder's, as for the window and the download worker.
    const fs::path output_base = client->output_folder.empty()
                                     ? fs::absolute(platform::to_path(options.base_dir))
                                     : office::named_base_dir(*client, app_dir);

    office::backup_state(app_dir / platform::to_path(office::STATE_FILE_NAME));

    const auto chunks = month_chunks(*from, *to);
    const std::size_t n = chunks.size();
    if (n > 1)
        log("Η περίοδος πιάνει " + std::to_string(n) + " μήνες - γίνεται σε " + std::to_string(n) +
            " κομμάτια, ΕΝΑ ΑΝΑ ΜΗΝΑ, με ξεχωριστή αναφορά στο καθένα. Έτσι μια διακοπή δεν χάνει τους μήνες "
            "που έχουν ήδη ολοκληρωθεί.");

    PeriodContext ctx{session, app_dir, mydata::mydata_base_url("prod"), hooks.sleep};
    ctx.max_pages = hooks.max_pages;
    ctx.structured = options.structured;
    {
        ClosingSteps closing;
        for (std::size_t i = 1; i <= n; ++i) {
            const auto& chunk = chunks[i - 1];
            if (n > 1) {
                log("");
                log("=== ΜΗΝΑΣ " + std::to_string(i) + "/" + std::to_string(n) + ": " +
                    format_dmy_date(chunk.start) + " – " + format_dmy_date(chunk.end) + " ===");
                event::emit(event::PeriodChunk{static_cast<std::int64_t>(i), static_cast<std::int64_t>(n),
                                               month_label(chunk.start)});
            }
            fetch_period(ctx, *client, chunk.start, chunk.end, output_base, options.skip_existing,
                         options.mode());
        }
    }
    session.breaker_summary();
    event::emit(event::RunDone{});
    log(LineKind::info, "Done.");
    return 0;
}

}  // namespace kivotos::period
