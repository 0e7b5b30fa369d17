// The window's figures: window_start_to_paint (the real executable started with 200
// clients in its registry, timed from the start of the process to its first painted
// window), count_pdfs (the background count of 200 client folders holding
// 100,000 PDFs), window_first_paint (a window with 200 clients built, shown and painted),
// window_refresh (the UI thread's share of a refresh), search_fill (a search over an
// index of 100,000 rows with the result list filled), search_export (10,000 rows).
#if KIVOTOS_BENCH_APP
#include <QApplication>
#include <QEvent>
#include <QTreeView>

#include <atomic>
#include <fstream>
#include <random>
#include <thread>

#include <benchmark/benchmark.h>

#include "app/app_paths.hpp"
#include "app/app_window.hpp"
#include "app/data_service.hpp"
#include "app/search_logic.hpp"
#include "app/search_tab.hpp"
#include "app/terms.hpp"
#include "bench_data.hpp"
#include "bench_qt.hpp"
#include "common/atomic_file.hpp"
#include "common/csv.hpp"
#include "invoice_index/index.hpp"
#include "platform/platform.hpp"

namespace kivotos::bench {
namespace {
namespace fs = std::filesystem;

constexpr int CLIENTS = 200;
constexpr int PDFS_PER_CLIENT = 500;

// tree/: 200 client folders, each with 10 month folders of 50 PDFs.
void generate_tree(const fs::path& tree) {
    for (int c = 0; c < CLIENTS; ++c) {
        char client[32];
        std::snprintf(client, sizeof client, "Πελάτης %03d", c + 1);
        for (int m = 0; m < 10; ++m) {
            char month[16];
            std::snprintf(month, sizeof month, "2025-%02d", m + 1);
            const fs::path dir = tree / platform::to_path(client) / month;
            fs::create_directories(dir);
            for (int i = 0; i < PDFS_PER_CLIENT / 10; ++i)
                std::ofstream(dir / (std::to_string(400000000000000LL + c * 1000 + m * 50 + i) + ".pdf"))
                    << "%PDF-1.4\n";
        }
    }
}

// An application folder whose clients.csv lists every client folder of tree/ (through
// their output folder) and a state with a few pending entries each.
struct AppFolder {
    fs::path base;
    std::vector<std::string> names;
    AppFolder() {
        const fs::path tree = data_file("tree", generate_tree);
        base = fs::temp_directory_path() / ("kivotos-bench-app-" + std::to_string(platform::current_pid()));
        fs::create_directories(base);
        std::vector<CsvRow> rows = {
            {"client_folder_name", "afm", "aade_user_id", "subscription_key", "start_date", "output_folder"}};
        for (const auto& entry : fs::directory_iterator(tree))
            if (entry.is_directory()) names.push_back(platform::from_path(entry.path().filename()));
        std::sort(names.begin(), names.end());
        nlohmann::ordered_json state = nlohmann::ordered_json::object();
        int position = 0;
        for (const auto& name : names) {
            rows.push_back({name, "094014201", "user", "key", "01/01/2025", platform::from_path(tree)});
            state[name + "::RequestDocs"] = 400000000000999LL;
            // The day after a run: each client's result kept, one in ten not read.
            state[name + "::last_run"] = {{"at", "2026-11-02T08:31:00"},
                                          {"result", position++ % 10 == 3 ? "refused" : "read"},
                                          {"new_pdfs", 3},
                                          {"pending", 5}};
            for (int i = 0; i < 5; ++i)
                state[name + "::pending"][std::to_string(400000000900000LL + i)] = {
                    {"url", "https://einvoice.provider.gr/view?d=" + std::to_string(i)},
                    {"date", "2025-11-0" + std::to_string(i + 1)}};
        }
        (void)write_file_atomic(base / "clients.csv", csv_format(rows, CSV_COMMA));
        (void)write_file_atomic(base / "state.json", state.dump(2));
    }
    ~AppFolder() {
        std::error_code ec;
        fs::remove_all(base, ec);
    }
    app::AppPaths paths() const { return {base, base, base / "accepted.txt", {}}; }
};

void count_pdfs(benchmark::State& st) {
    AppFolder folder;
    app::DataService data(folder.base);
    for (auto _ : st) {
        std::atomic<bool> done{false};
        data.rescan(folder.names, [&] { done = true; });
        while (!done) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    st.counters["pdfs"] = static_cast<double>(data.stats(folder.names.front()).total * folder.names.size());
}

void window_first_paint(benchmark::State& st) {
    qt_app();
    AppFolder folder;
    for (auto _ : st) {
        app::App window(folder.paths(), app::WindowTimings{150, 3600000});
        PaintWatch watch;
        window.installEventFilter(&watch);
        window.show();
        while (!watch.painted) QApplication::processEvents(QEventLoop::AllEvents, 5);
        st.PauseTiming();
        window.removeEventFilter(&watch);
        window.hide();
        st.ResumeTiming();
    }
}

// The kivotos executable: KIVOTOS_BIN, or the one beside this program.
fs::path kivotos_binary() {
    if (const char* bin = std::getenv("KIVOTOS_BIN")) return bin;
    return platform::executable_dir() / "kivotos";
}

void set_env(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

void window_start_to_paint(benchmark::State& st) {
    AppFolder folder;
    // The executable's own folder is its data folder: place it beside the registry.
    // With the modules it opens (the window's among them) beside it, as installed.
    const fs::path exe = folder.base / kivotos_binary().filename();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(kivotos_binary().parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("kivotos-", 0) == 0 && entry.path().extension() == ".so")
            if (fs::create_hard_link(entry.path(), folder.base / name, ec); ec)
                fs::copy_file(entry.path(), folder.base / name, ec);
    }
    fs::create_hard_link(kivotos_binary(), exe, ec);
    if (ec && !fs::copy_file(kivotos_binary(), exe, ec)) {
        st.SkipWithError(("kivotos not found: " + kivotos_binary().string()).c_str());
        return;
    }
    const fs::path local = folder.base / "local";
    app::record_acceptance(app::accept_file_for(platform::from_path(local), {}, folder.base),
                           "2026-01-01T00:00:00");
    set_env("LOCALAPPDATA", platform::from_path(local));
    set_env("KIVOTOS_QUIT_AFTER_FIRST_PAINT", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        set_env("QT_QPA_PLATFORM", "offscreen");
    for (auto _ : st) {
        std::string error;
        const auto child = platform::spawn_with_pipes({platform::from_path(exe)}, &error);
        if (!child) {
            st.SkipWithError(error.c_str());
            break;
        }
        const auto status = platform::wait_child(child->pid, std::chrono::seconds(30));
        platform::pipe_close(child->to_child);
        platform::pipe_close(child->from_child);
        if (status != 0) {
            st.SkipWithError("the window did not end cleanly after its first paint");
            break;
        }
    }
}

void window_refresh(benchmark::State& st) {
    AppFolder folder;
    time_refreshes(st, folder.paths(), folder.names[10]);
}

struct IndexedClient {
    fs::path base;
    IndexedClient() {
        base =
            fs::temp_directory_path() / ("kivotos-bench-search-" + std::to_string(platform::current_pid()));
        fs::create_directories(base / "Πελάτης");
        fs::copy_file(index_100k_file(), index::index_path(base / "Πελάτης"),
                      fs::copy_options::overwrite_existing);
        (void)write_file_atomic(
            base / "clients.csv",
            "client_folder_name,afm,aade_user_id,subscription_key,start_date,output_folder\r\n"
            "Πελάτης,094014201,u,k,,\r\n");
    }
    ~IndexedClient() {
        std::error_code ec;
        fs::remove_all(base, ec);
    }
};

void search_fill(benchmark::State& st) {
    qt_app();
    IndexedClient client;
    app::App window(app::AppPaths{client.base, client.base, client.base / "a.txt", {}},
                    app::WindowTimings{150, 3600000});
    window.show();
    window.select_client("Πελάτης");
    auto* tab = window.findChild<app::SearchTab*>("search_tab");
    for (auto _ : st) {
        tab->run_search();              // the whole index listed: the worst case
        QApplication::processEvents();  // the view lays out and paints its visible rows
    }
    st.counters["rows"] = tab->model()->rowCount();
}

void search_export(benchmark::State& st) {
    IndexedClient client;
    auto rows = index::load(client.base / "Πελάτης");
    rows.resize(10000);
    const fs::path file = client.base / "export.xlsx";
    for (auto _ : st) {
        if (auto written = app::write_search_export(file, rows, client.base / "Πελάτης"); !written.ok())
            st.SkipWithError(written.cause.c_str());
    }
}

}  // namespace

BENCHMARK(window_start_to_paint)->Unit(benchmark::kMillisecond)->Iterations(7)->UseRealTime();
BENCHMARK(count_pdfs)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(window_first_paint)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(window_refresh)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(search_fill)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(search_export)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace kivotos::bench
#endif
