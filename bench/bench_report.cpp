// report_write: the period report workbook of 5,000 documents.
#include <fstream>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench_data.hpp"
#include "period_download/report_writer.hpp"
#include "platform/platform.hpp"

namespace kivotos::bench {
namespace {

constexpr int ROWS = 5000;

// Deterministic: a month of documents from 40 issuers, every fifth without a link.
void generate_report_rows(const std::filesystem::path& path) {
    static const char* const types[] = {"1.1", "2.1", "5.1", "11.1", "13.30", "17.1", "9.9"};
    static const char* const statuses[] = {"ΚΑΤΕΒΗΚΕ", "ΑΠΕΤΥΧΕ", "ΥΠΗΡΧΕ ΗΔΗ", "ΧΩΡΙΣ LINK"};
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (int i = 0; i < ROWS; ++i) {
        const std::string mark = std::to_string(400000200000LL + (i * 7919) % 100000);
        const int cents = 1000 + (i * 3571) % 2000000;
        const std::string net =
            std::to_string(cents / 100) + "." + (cents % 100 < 10 ? "0" : "") + std::to_string(cents % 100);
        const int vat_cents = cents * 24 / 100;
        const std::string vat = std::to_string(vat_cents / 100) + "." + (vat_cents % 100 < 10 ? "0" : "") +
                                std::to_string(vat_cents % 100);
        const int gross_cents = cents + vat_cents;
        const std::string gross = std::to_string(gross_cents / 100) + "." +
                                  (gross_cents % 100 < 10 ? "0" : "") + std::to_string(gross_cents % 100);
        const bool link = i % 5 != 0;
        rows.push_back(
            {{"date", "2026-08-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1)},
             {"mark", mark},
             {"type", types[i % 7]},
             {"series", "Α" + std::to_string(i % 3)},
             {"aa", std::to_string(1000 + i)},
             {"issuer_afm", "0" + std::to_string(94000000 + i % 40)},
             {"issuer_name", "ΠΡΟΜΗΘΕΥΤΗΣ " + std::to_string(i % 40) + " &amp; ΣΙΑ Ο.Ε."},
             {"net", net},
             {"vat", vat},
             {"gross", gross},
             {"url", link ? "https://provider" + std::to_string(i % 7) + ".example/invoice/view?id=" + mark +
                                "&token=a1b2c3d4e5f6"
                          : std::string()},
             {"status", link ? statuses[i % 3] : statuses[3]}});
    }
    std::ofstream(path, std::ios::binary) << rows.dump(1);
}

std::vector<period::ReportRow> load_rows(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    auto data = nlohmann::json::parse(in);
    std::vector<period::ReportRow> rows;
    for (const auto& r : data) {
        period::ReportRow row;
        row.date = r.value("date", "");
        row.mark = r.value("mark", "");
        row.type = r.value("type", "");
        row.type_name = std::string(einvoice::invoice_type_name(row.type));
        row.series = r.value("series", "");
        row.aa = r.value("aa", "");
        row.issuer_afm = r.value("issuer_afm", "");
        row.issuer_name = r.value("issuer_name", "");
        row.net = r.value("net", "");
        row.vat = r.value("vat", "");
        row.gross = r.value("gross", "");
        row.url = r.value("url", "");
        row.status = r.value("status", "");
        rows.push_back(std::move(row));
    }
    return rows;
}

void report_write(benchmark::State& st) {
    const auto rows = load_rows(data_file("report5000.json", generate_report_rows));
    const auto folder = std::filesystem::temp_directory_path() /
                        ("kivotos-bench-report-" + std::to_string(platform::current_pid()));
    for (auto _ : st) {
        auto path = period::write_report(rows, folder, "Πελάτης Α.Ε.", "2026-08-01", "2026-08-31", {});
        benchmark::DoNotOptimize(path);
    }
    st.counters["rows"] = static_cast<double>(rows.size());
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

BENCHMARK(report_write)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kivotos::bench
