#include "download_invoices/worker_run.hpp"

#include <cstdio>
#include <exception>
#include <system_error>
#include <variant>

#include "common/error_text.hpp"
#include "common/output.hpp"
#include "common/strings.hpp"
#include "common/worker_events.hpp"
#include "download_invoices/client_sync.hpp"
#include "download_invoices/document_attempt.hpp"
#include "office/last_run.hpp"
#include "office/office_credential.hpp"
#include "office/run_lock.hpp"
#include "platform/platform.hpp"

namespace kivotos::download {
namespace {

constexpr std::string_view LOCK_HELD_MESSAGE =
    "ΑΛΛΟ ΚΑΤΕΒΑΣΜΑ ΤΡΕΧΕΙ ΗΔΗ σε αυτόν τον φάκελο. Περίμενε να τελειώσει και δοκίμασε ξανά.";

void report_error(const std::string& message) {
    const std::string line = "kivotos --download: error: " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void save_or_throw(const RunContext& ctx, const office::State& state, const std::string& name) {
    if (auto saved = office::save_client_state(ctx.state_path, state, name); !saved)
        throw std::runtime_error("cannot save " + platform::from_path(ctx.state_path) + ": " + saved.error());
}

void run_client_steps(const RunContext& ctx, RunSteps& steps, const office::ClientRecord& client,
                      office::State& state, ClientOutcome& outcome) {
    const std::string name = client_name(client);
    if (ctx.options.pending_only) {
        outcome.retry = steps.retry_pending(ctx, client, state);
        steps.write_pending_lists(ctx, client, state);
        return;
    }
    if (ctx.options.skip_pending) {
        if (const auto n = office::pending_count(state, name); n > 0)
            log(LineKind::warn, "[" + name + "] Skipping retry of " + std::to_string(n) +
                                    " pending PDF(s) (--skip-pending) - they will be retried from the "
                                    "'Εκκρεμή' tab or on the "
                                    "next "
                                    "full run.");
    } else {
        outcome.retry = steps.retry_pending(ctx, client, state);
    }
    outcome.sync = steps.drain_client(ctx, client, state);
    steps.pause_after_client(PAUSE_AFTER_CLIENT);
    steps.write_pending_lists(ctx, client, state);
    if (const int removed = steps.prune_empty_month_folders(ctx, client); removed > 0)
        log("[" + name + "] Καθαρίστηκαν " + std::to_string(removed) + " άδειοι φάκελοι μήνα.");
}

// Keeps how the client's handling ended and says it to the window.
void record_outcome(const RunContext& ctx, RunSteps& steps, const office::ClientRecord& client,
                    office::State& state, const ClientOutcome& outcome) {
    const std::string name = client_name(client);
    const office::LastRun record =
        last_run_of(outcome, client, steps.now_text(), static_cast<long>(office::pending_count(state, name)));
    set_last_run(state, name, ctx.options.pending_only ? office::SUFFIX_LAST_RETRY : office::SUFFIX_LAST_RUN,
                 record);
    event::ClientResult result{
        name, ctx.options.pending_only ? event::KIND_PENDING : event::KIND_DOWNLOAD, {}};
    const office::State members = last_run_to_json(record, /*flags_as_numbers=*/true);
    for (const auto& [member, value] : members.items()) {
        if (value.is_string())
            result.record.emplace_back(member, value.get<std::string>());
        else
            result.record.emplace_back(member, value.get<std::int64_t>());
    }
    event::emit(result);
}

void run_client(const RunContext& ctx, RunSteps& steps, const office::ClientRecord& client,
                office::State& state) {
    ClientOutcome outcome;
    try {
        run_client_steps(ctx, steps, client, state, outcome);
    } catch (const std::filesystem::filesystem_error& e) {
        // A folder of this client that cannot be made or written is this client's
        // problem: the run goes on with the next one. (The state file's own errors
        // are not of this kind: they still end the run.)
        log_unusable_folder(client_name(client), e);
        outcome.folder_unusable = true;
    }
    record_outcome(ctx, steps, client, state, outcome);
    save_or_throw(ctx, state, client_name(client));
}

// The run's clients: the usable records of the registry, only the --client one when it
// is given. Otherwise the exit status that ends the run here, its line logged.
std::variant<std::vector<office::ClientRecord>, int> select_clients(const RunContext& ctx) {
    std::error_code ec;
    if (!std::filesystem::exists(ctx.clients_path, ec)) {
        log(LineKind::err, "Clients file not found: " + platform::from_path(ctx.clients_path));
        return 1;
    }
    const auto office = office::load_office_credential(ctx.clients_path);
    auto loaded = office::load_clients(ctx.clients_path, office ? &*office : nullptr);
    if (!loaded) {
        log(LineKind::err, loaded.error());
        return 1;
    }
    std::vector<office::ClientRecord> clients = std::move(*loaded);

    const std::string& given = ctx.options.client;
    if (!given.empty()) {
        const std::string wanted = trim(given);
        std::vector<office::ClientRecord> kept;
        for (auto& c : clients)
            if (client_name(c) == wanted) kept.push_back(std::move(c));
        if (kept.empty()) {
            log(LineKind::err,
                "Client '" + given + "' not found in clients.csv (or has no API credentials).");
            return 1;
        }
        clients = std::move(kept);
    }
    if (clients.empty()) {
        log(LineKind::warn, "No clients with valid API credentials found in clients.csv. Exiting.");
        return 0;
    }
    return clients;
}

// --skip-first-sync: the clients that have synced before, the others named in a line.
std::vector<office::ClientRecord> synced_clients(std::vector<office::ClientRecord> clients,
                                                 const office::State& state) {
    std::vector<std::string> waiting;
    std::vector<office::ClientRecord> synced;
    for (auto& c : clients) {
        if (office::saved_mark(state, client_name(c)) == 0)
            waiting.push_back(client_name(c));
        else
            synced.push_back(std::move(c));
    }
    if (!waiting.empty())
        log(LineKind::warn,
            "Skipping client(s) awaiting their first sync (run it from the Clients dialog): " +
                join(waiting, ", "));
    return synced;
}

}  // namespace

std::string resolve_until_date(std::string_view value, Clock::time_point now) {
    const std::string v = trim(value);
    if (iequals_ascii(v, "yesterday")) return yesterday_iso(now);
    return v;
}

int run_download(const WorkerOptions& options, RunSteps& steps, Clock::time_point now) {
    set_events_enabled(options.json_events);
    event::emit(event::RunStart{options.client.empty() ? std::string("all") : options.client,
                                options.pending_only ? event::KIND_PENDING : event::KIND_DOWNLOAD});

    RunContext ctx;
    ctx.options = options;
    for (auto& mark : split_trimmed(options.marks, ',')) ctx.selection.insert(std::move(mark));
    if (!ctx.selection.empty())
        log("Επιλεγμένα παραστατικά: " + std::to_string(ctx.selection.size()) +
            " - τα υπόλοιπα εκκρεμή δεν θα αγγιχτούν.");
    ctx.until_date = resolve_until_date(options.until_date, now);

    ctx.app_dir = std::filesystem::absolute(platform::to_path(options.base_dir)).lexically_normal();
    std::filesystem::create_directories(ctx.app_dir);
    ctx.clients_path = std::filesystem::absolute(platform::to_path(options.clients)).lexically_normal();
    ctx.state_path = ctx.app_dir / platform::to_path(office::STATE_FILE_NAME);

    auto selected = select_clients(ctx);
    if (const int* status = std::get_if<int>(&selected)) return *status;
    std::vector<office::ClientRecord> clients =
        std::move(std::get<std::vector<office::ClientRecord>>(selected));

    // Released however the run ends once it is held.
    office::RunLock lock(ctx.app_dir, office::DOWNLOAD_LOCK_NOTE, office::end_run_on_lost_lock);
    if (!lock.held()) {
        report_lock_holder(lock.holder());
        log(LineKind::err, std::string(LOCK_HELD_MESSAGE));
        return 2;
    }

    // A run that did not end left its last saves in the journal: folded in first, so
    // the day's backup holds them.
    office::settle_state_journal(ctx.state_path);
    office::backup_state(ctx.state_path, now);
    auto loaded_state = office::load_state(ctx.state_path);
    if (!loaded_state) {
        report_error(loaded_state.error());
        return 1;
    }
    office::State state = std::move(*loaded_state);
    office::set_checkpoint_path(ctx.state_path);
    steps.prepare(ctx);

    if (options.skip_first_sync) {
        clients = synced_clients(std::move(clients), state);
        if (clients.empty()) {
            log(LineKind::info, "No already-synced clients to process. Done.");
            return 0;
        }
    }

    std::string failure;
    try {
        for (const auto& client : clients) run_client(ctx, steps, client, state);
    } catch (const std::exception& e) {
        failure = exception_text(e);
    }

    // Closing steps: each runs even when an earlier one failed.
    if (auto saved = office::save_state(ctx.state_path, state); !saved && failure.empty())
        failure = "cannot save " + platform::from_path(ctx.state_path) + ": " + saved.error();
    try {
        steps.close_browser();
    } catch (const std::exception&) {
        // A browser that will not close says nothing about the run's data.
    }
    lock.release();

    if (!failure.empty()) {
        report_error(failure);
        return 1;
    }
    steps.log_breaker_summary();
    event::emit(event::RunDone{});
    log(LineKind::info, "Done.");
    return 0;
}

}  // namespace kivotos::download
