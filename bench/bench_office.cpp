// An office of --office-clients clients (default 300), each with 12 month folders of 100
// PDFs (360,000 files for 300): office_first_count (the background count with nothing
// counted before, and the memory its cache holds), office_recount_unchanged (the
// minute's recount when nothing changed), office_window_first_paint (the window built,
// shown and painted; the counts arrive later) and office_window_refresh (the UI
// thread's share of a refresh).
#if KIVOTOS_BENCH_APP
#include <QTreeView>

#include <atomic>
#include <fstream>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <benchmark/benchmark.h>

#include "app/app_paths.hpp"
#include "app/app_window.hpp"
#include "app/data_service.hpp"
#include "bench_data.hpp"
#include "bench_qt.hpp"
#include "office_gen.hpp"

namespace kivotos::bench {
namespace {
namespace fs = std::filesystem;

// The generated office's application folder (made once per size).
struct OfficeFolder {
    fs::path base;
    std::vector<std::string> names;
    OfficeFolder() {
        const int clients = office_clients();
        base = data_file("office" + std::to_string(clients), [clients](const fs::path& dir) {
            office::OfficeShape shape;
            shape.clients = clients;
            shape.new_docs = 0;
            shape.seed = 27;
            office::generate_office(dir, shape);
        });
        app::DataService data(base);
        names = data.client_names();
    }
    app::AppPaths paths() const { return {base, base, base / "accepted.txt", {}}; }
};

const OfficeFolder& office_folder() {
    static const OfficeFolder folder;
    return folder;
}

void count_once(app::DataService& data, const std::vector<std::string>& names) {
    std::atomic<bool> done{false};
    data.rescan(names, [&] { done = true; });
    while (!done) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// Bytes the allocator hands out now (0 where it cannot say).
double heap_in_use() {
#if defined(__GLIBC__)
    const auto info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
#else
    return 0;
#endif
}

// This process's resident memory in bytes (0 where it cannot be read).
double resident_bytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) * 1024;
    return 0;
}

void office_first_count(benchmark::State& st) {
    const auto& folder = office_folder();
    double heap = 0;
    long pdfs = 0;
    for (auto _ : st) {
        st.PauseTiming();
        auto data = std::make_unique<app::DataService>(folder.base);
        const double before = heap_in_use();
        st.ResumeTiming();
        count_once(*data, folder.names);
        st.PauseTiming();
        heap = heap_in_use() - before;
        pdfs = 0;
        for (const auto& name : folder.names) pdfs += data->stats(name).total;
        data.reset();
        st.ResumeTiming();
    }
    st.counters["pdfs"] = static_cast<double>(pdfs);
    st.counters["cache_MB"] = heap / 1e6;
}

void office_recount_unchanged(benchmark::State& st) {
    const auto& folder = office_folder();
    app::DataService data(folder.base);
    count_once(data, folder.names);
    for (auto _ : st) count_once(data, folder.names);
    long pdfs = 0;
    for (const auto& name : folder.names) pdfs += data.stats(name).total;
    st.counters["pdfs"] = static_cast<double>(pdfs);
}

void office_window_first_paint(benchmark::State& st) {
    qt_app();
    const auto& folder = office_folder();
    const double before = resident_bytes();
    double after_count = 0;
    for (auto _ : st) {
        auto window = std::make_unique<app::App>(folder.paths(), app::WindowTimings{150, 3600000});
        PaintWatch watch;
        window->installEventFilter(&watch);
        window->show();
        while (!watch.painted) QApplication::processEvents(QEventLoop::AllEvents, 5);
        st.PauseTiming();
        window->removeEventFilter(&watch);
        // The window's memory once its first count has come in.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        auto* list = window->findChild<QTreeView*>("client_list");
        while (std::chrono::steady_clock::now() < until) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (list && list->model() && list->model()->rowCount() > 0 &&
                list->model()->index(0, 1).data().toString() != "0")
                break;
        }
        after_count = std::max(after_count, resident_bytes() - before);
        window.reset();
        QApplication::processEvents();
        st.ResumeTiming();
    }
    st.counters["clients"] = static_cast<double>(folder.names.size());
    st.counters["window_MB"] = after_count / 1e6;
}

void office_window_refresh(benchmark::State& st) {
    const auto& folder = office_folder();
    time_refreshes(st, folder.paths(), folder.names[folder.names.size() / 2]);
}

}  // namespace

BENCHMARK(office_first_count)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(office_recount_unchanged)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(office_window_first_paint)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(office_window_refresh)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace kivotos::bench
#endif
