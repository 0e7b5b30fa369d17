// pdf_check: the content check of one-page invoice PDFs (text layer read in-process).
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench_data.hpp"
#include "pdf/pdf_check.hpp"
#include "platform/platform.hpp"
#include "support/make_pdf.hpp"

namespace kivotos::bench {
namespace {

std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + platform::from_path(path));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of a plain one-page purchase invoice; `party` names the buyer.
std::vector<std::string> invoice_lines(int n, const std::string& party, const std::string& mark_line) {
    std::vector<std::string> lines = {
        "ΤΙΜΟΛΟΓΙΟ ΠΩΛΗΣΗΣ - ΔΕΛΤΙΟ ΑΠΟΣΤΟΛΗΣ",
        "ΠΡΟΜΗΘΕΥΤΙΚΗ ΒΟΡΕΙΟΥ ΕΛΛΑΔΟΣ Α.Ε. - ΧΟΝΔΡΙΚΟ ΕΜΠΟΡΙΟ ΕΙΔΩΝ ΔΙΑΤΡΟΦΗΣ",
        "Οδός Εγνατίας 154, 54636 Θεσσαλονίκη - ΑΦΜ 800.111.222 - ΔΟΥ ΦΑΕ ΘΕΣΣΑΛΟΝΙΚΗΣ",
        "Σειρά Α  Αριθμός " + std::to_string(1000 + n) + "  Ημερομηνία 15/03/2026",
        "ΣΤΟΙΧΕΙΑ ΠΕΛΑΤΗ",
        party,
        "Διεύθυνση: Λεωφόρος Κηφισίας 44, 15125 Μαρούσι",
        "Τρόπος πληρωμής: Επί πιστώσει 30 ημερών",
        "Κωδ.   Περιγραφή                          Ποσ.   Τιμή     ΦΠΑ%   Αξία",
    };
    for (int i = 0; i < 18; ++i)
        lines.push_back("E" + std::to_string(4000 + i) + "  Είδος παντοπωλείου κωδ. " +
                        std::to_string(i * 37 % 101) + "   " + std::to_string(1 + i % 9) + "   " +
                        std::to_string(3 + i) + ",50   13%   " + std::to_string((1 + i % 9) * (3 + i)) +
                        ",00");
    lines.push_back("Καθαρή αξία 1.234,56   ΦΠΑ 160,49   Σύνολο 1.395,05");
    lines.push_back(mark_line);
    lines.push_back("Πάροχος ηλεκτρονικής τιμολόγησης: Demo Provider - www.provider.example");
    return lines;
}

// 30 invoices: 20 naming the client (ΑΦΜ or MARK, with separators), 5 naming
// someone else, 5 without a text layer.
void generate_pdfs(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    nlohmann::ordered_json index = nlohmann::ordered_json::object();
    for (int n = 0; n < 30; ++n) {
        const std::string afm = std::to_string(94019245 + n * 1000);
        const std::string afm9 = std::string(9 - afm.size(), '0') + afm;
        const std::string mark = std::to_string(400001234567000LL + n);
        std::string pdf, expect;
        if (n < 10) {
            pdf = test::make_pdf(
                invoice_lines(n, "ΑΦΜ: " + afm9.substr(0, 3) + " " + afm9.substr(3, 3) + " " + afm9.substr(6),
                              "ΜΑΡΚ " + std::to_string(500000000000000LL + n)));
            expect = "yes";
        } else if (n < 20) {
            pdf = test::make_pdf(
                invoice_lines(n, "ΑΦΜ: 999.888.777", "ΜΑΡΚ: " + mark.substr(0, 5) + "." + mark.substr(5)));
            expect = "yes";
        } else if (n < 25) {
            pdf = test::make_pdf(invoice_lines(n, "ΑΦΜ: 999.888.777", "ΜΑΡΚ 500000000000001"));
            expect = "no";
        } else {
            pdf = test::make_pdf_without_text();
            expect = "undetermined";
        }
        const std::string name = "invoice" + std::to_string(n) + ".pdf";
        std::ofstream(dir / name, std::ios::binary) << pdf;
        index[name] = {{"mark", mark}, {"afm", afm9}, {"expect", expect}};
    }
    std::ofstream(dir / "pdfs.json", std::ios::binary) << index.dump(1);
}

struct Sample {
    std::string bytes, afm, mark;
    pdf::Verdict expect;
};

void pdf_check(benchmark::State& st) {
    const auto dir = data_file("pdfs", generate_pdfs);
    const auto listing = nlohmann::json::parse(read_bytes(dir / "pdfs.json"));
    std::vector<Sample> samples;
    for (const auto& [name, info] : listing.items()) {
        const std::string expect = info.value("expect", "");
        samples.push_back({read_bytes(dir / platform::to_path(name)), info.value("afm", ""),
                           info.value("mark", ""),
                           expect == "yes"  ? pdf::Verdict::yes
                           : expect == "no" ? pdf::Verdict::no
                                            : pdf::Verdict::undetermined});
    }
    if (samples.empty()) {
        st.SkipWithError("pdfs.json lists no PDF");
        return;
    }
    std::size_t i = 0;
    std::size_t wrong = 0;
    for (auto _ : st) {
        const Sample& s = samples[i++ % samples.size()];
        const auto verdict = pdf::pdf_looks_right(s.bytes, s.afm, s.mark);
        wrong += verdict != s.expect;
    }
    if (wrong) st.SkipWithError("a verdict differs from the one expected in pdfs.json");
    st.counters["pdfs"] = static_cast<double>(samples.size());
}

}  // namespace

BENCHMARK(pdf_check)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace kivotos::bench
