// pending_workbook: the pending workbook of 5,000 rows, written and put in place.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "download_invoices/pending_workbook.hpp"
#include "platform/platform.hpp"

namespace kivotos::bench {
namespace {

constexpr int ROWS = 5000;

// Deterministic: two months of entries from seven providers, one in ten deferred.
std::vector<download::PendingRow> pending_rows() {
    std::vector<download::PendingRow> rows;
    rows.reserve(ROWS);
    for (int i = 0; i < ROWS; ++i) {
        const std::string mark = std::to_string(400000300000LL + (i * 7919) % 1000000);
        const int day = i % 28 + 1;
        const std::string date =
            std::string(i % 2 ? "2026-09-" : "2026-08-") + (day < 10 ? "0" : "") + std::to_string(day);
        rows.push_back({mark, date,
                        "https://provider" + std::to_string(i % 7) + ".example/invoice/view?id=" + mark +
                            "&token=a1b2c3d4e5f60718293a4b5c6d7e8f90&QrCode=" + std::to_string(i),
                        std::string(i % 10 == 0 ? download::STATUS_WAITING : download::STATUS_FAILED)});
    }
    download::sort_pending_rows(rows);
    return rows;
}

void pending_workbook(benchmark::State& st) {
    const auto rows = pending_rows();
    const auto folder = std::filesystem::temp_directory_path() /
                        ("kivotos-bench-pending-" + std::to_string(platform::current_pid()));
    std::filesystem::create_directories(folder);
    const auto path = folder / platform::to_path(download::PENDING_LIST_FILENAME);
    for (auto _ : st) {
        if (!download::write_pending_workbook(path, rows).ok()) {
            st.SkipWithError("the workbook could not be written");
            break;
        }
    }
    st.counters["rows"] = static_cast<double>(rows.size());
    std::error_code ec;
    st.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path, ec));
    std::filesystem::remove_all(folder, ec);
}

BENCHMARK(pending_workbook)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kivotos::bench
