// einvoice_parse_check: one UBL 2.1 invoice of 50 lines (as kivotos-sim serves it) read
// and checked before filing; einvoice_mydata_parse_check: the same document in myDATA's
// detailed form; einvoice_page_html: our invoice page made from the read document.
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "einvoice/invoice_html.hpp"
#include "einvoice/structured_document.hpp"
#include "einvoice_forms.hpp"

namespace kivotos::bench {
namespace {

constexpr const char* MARK = "400001234567890";
constexpr const char* CLIENT_AFM = "094019245";

nlohmann::json fifty_line_document() {
    nlohmann::json lines = nlohmann::json::array();
    for (int i = 1; i <= 50; ++i)
        lines.push_back(
            {{"description", "Είδος γραφικής ύλης αρ. " + std::to_string(i) + ", συσκευασία 10 τεμαχίων"},
             {"code", "ΓΡ-" + std::to_string(1000 + i)},
             {"quantity", std::to_string(i % 7 + 1)},
             {"net", std::to_string((i % 7 + 1) * 4) + ".50"},
             {"vat_rate", i % 4 ? 24 : 13}});
    return {{"mark", MARK},
            {"issue_date", "2026-03-14"},
            {"issuer_afm", "094000017"},
            {"issuer_name", "ΧΑΡΤΙΚΑ & ΑΝΑΛΩΣΙΜΑ Α.Ε."},
            {"counterpart_afm", CLIENT_AFM},
            {"counterpart_name", "ΛΟΓΙΣΤΙΚΟ ΓΡΑΦΕΙΟ"},
            {"series", "Α"},
            {"aa", "1842"},
            {"url", "https://provider.example/inv/8f3a"},
            {"einvoice", {{"lines", lines}}}};
}

void run_check(benchmark::State& state, const std::string& bytes) {
    std::size_t lines = 0;
    for (auto _ : state) {
        const einvoice::Reading r = einvoice::check_structured_document(bytes, CLIENT_AFM, MARK);
        if (r.verdict != einvoice::Verdict::accepted) {
            state.SkipWithError("the document was refused");
            return;
        }
        lines = r.document->lines.size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

void einvoice_parse_check(benchmark::State& state) {
    run_check(state, sim::ubl_form(fifty_line_document()));
}

void einvoice_mydata_parse_check(benchmark::State& state) {
    run_check(state, sim::mydata_detailed_form(fifty_line_document()));
}

void einvoice_page_html(benchmark::State& state) {
    const auto read = einvoice::read_structured_document(sim::ubl_form(fifty_line_document()));
    for (auto _ : state) benchmark::DoNotOptimize(einvoice::invoice_html(*read.document));
}

}  // namespace
}  // namespace kivotos::bench

BENCHMARK(kivotos::bench::einvoice_parse_check)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(kivotos::bench::einvoice_mydata_parse_check)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(kivotos::bench::einvoice_page_html)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
