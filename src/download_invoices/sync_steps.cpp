#include "download_invoices/sync_steps.hpp"

#include "download_invoices/drain.hpp"
#include "download_invoices/pending_lists.hpp"
#include "download_invoices/pending_retry.hpp"
#include "download_invoices/prune.hpp"
#include "mydata/mydata_client.hpp"

namespace kivotos::download {

SyncSettings sync_settings_for(const RunContext& ctx, const SyncPauses& pauses) {
    SyncSettings s;
    s.base_url = mydata::mydata_base_url(ctx.options.env);
    s.operation = std::string(OPERATION_REQUEST_DOCS);
    s.max_pages = ctx.options.max_pages;
    s.default_since = ctx.options.since_date;
    s.until_date = ctx.until_date;
    s.pauses = pauses;
    return s;
}

void add_sync_steps(RunSteps& steps, std::shared_ptr<net::FetchSession> session, SyncPauses pauses) {
    steps.retry_pending = [session](const RunContext& ctx, const office::ClientRecord& client,
                                    office::State& state) {
        // --marks limits only a pending-only run.
        static const std::set<std::string> all;
        return retry_pending(*session, ctx.app_dir, client, state, ctx.until_date,
                             ctx.options.pending_only ? ctx.selection : all);
    };
    steps.drain_client = [session, pauses](const RunContext& ctx, const office::ClientRecord& client,
                                           office::State& state) {
        return drain_client(*session, ctx.app_dir, client, state, sync_settings_for(ctx, pauses),
                            ctx.state_path);
    };
    steps.write_pending_lists = [](const RunContext& ctx, const office::ClientRecord& client,
                                   const office::State& state) {
        write_pending_lists(ctx.app_dir, client, state, ctx.until_date);
    };
    steps.prune_empty_month_folders = [](const RunContext& ctx, const office::ClientRecord& client) {
        return prune_empty_month_folders(client_base_dir(client, ctx.app_dir), client_name(client));
    };
}

}  // namespace kivotos::download
