// index_load_search: load an index of 100,000 rows and search it for a text (the
// search tab's one pass; index_load_search_rows: through load and search).
// index_merge: merge 1,000 rows (half new, half updates) into it, file written and synced.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>

#include <benchmark/benchmark.h>

#include "bench_data.hpp"
#include "common/atomic_file.hpp"
#include "common/strings.hpp"
#include "invoice_index/index.hpp"
#include "invoice_index/index_file.hpp"
#include "invoice_index/index_table.hpp"
#include "platform/platform.hpp"
#include "platform/synced_file.hpp"

namespace kivotos::bench {
namespace {

constexpr int INDEX_ROWS = 100000;
constexpr int MERGE_ROWS = 1000;

const char* const NAMES[] = {"ΑΘΗΝΑΪΚΗ ΖΥΘΟΠΟΙΙΑ ΑΝΩΝΥΜΗ ΕΤΑΙΡΕΙΑ",
                             "ΔΗΜΟΣΙΑ ΕΠΙΧΕΙΡΗΣΗ ΗΛΕΚΤΡΙΣΜΟΥ Α.Ε.",
                             "Παπαδόπουλος Γεώργιος του Ιωάννη",
                             "ΚΩΤΣΟΒΟΛΟΣ ΕΜΠΟΡΙΑ ΗΛΕΚΤΡΙΚΩΝ ΣΥΣΚΕΥΩΝ",
                             "ΣΚΛΑΒΕΝΙΤΗΣ ΙΩΑΝΝΗΣ ΚΑΙ ΣΙΑ Ε.Ε.",
                             "Müller Logistics GmbH",
                             "ΟΤΕ ΟΡΓΑΝΙΣΜΟΣ ΤΗΛΕΠΙΚΟΙΝΩΝΙΩΝ",
                             "ΑΦΟΙ ΚΑΡΑΓΙΑΝΝΗ Ο.Ε. - ΥΛΙΚΑ ΟΙΚΟΔΟΜΩΝ",
                             "Ελληνικά Πετρέλαια Α.Ε.",
                             "ΠΡΑΚΤΙΚΕΡ ΕΛΛΑΣ ΑΝΩΝΥΜΗ ΕΜΠΟΡΙΚΗ ΕΤΑΙΡΕΙΑ"};
const char* const TYPES[] = {"1.1", "2.1", "13.1", "13.31", "11.2", "5.1"};

index::IndexRow make_index_row(std::mt19937& rng, long long mark) {
    index::IndexRow r;
    r.mark = std::to_string(mark);
    r.kind = std::string(index::KIND_EXPENSE);
    const int month = static_cast<int>(rng() % 12) + 1;
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", 2019 + static_cast<int>(rng() % 7), month,
                  static_cast<int>(rng() % 28) + 1);
    r.date = rng() % 500 == 0 ? "" : date;
    r.afm = std::to_string(800000000 + rng() % 199999999);
    r.name = NAMES[rng() % std::size(NAMES)];
    r.type = TYPES[rng() % std::size(TYPES)];
    r.series = rng() % 3 ? "Α" : "ΤΔΑ-" + std::to_string(rng() % 20);
    r.aa = std::to_string(rng() % 100000);
    const long cents = static_cast<long>(rng() % 5000000);
    r.net = std::to_string(cents / 100) + "." + std::to_string(10 + cents % 90);
    r.vat = std::to_string(cents * 24 / 10000) + ".00";
    r.gross = std::to_string(cents * 124 / 10000) + ".00";
    r.url = "https://einvoice.provider" + std::to_string(rng() % 9) +
            ".gr/invoice/view?document=" + std::to_string(rng()) + std::to_string(rng()) +
            std::to_string(rng()) +
            "&token="
            "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"
            "0123456789abcdef0123456789abcdef&lang=el";
    return r;
}

std::vector<index::IndexRow> index_rows() {
    std::mt19937 rng(20260101);
    std::vector<index::IndexRow> rows;
    rows.reserve(INDEX_ROWS);
    for (int i = 0; i < INDEX_ROWS; ++i) rows.push_back(make_index_row(rng, 400000000000000LL + i * 7));
    return rows;
}

void write_or_throw(const std::filesystem::path& path, const std::string& text) {
    if (auto written = write_file_atomic(path, text); !written) throw std::runtime_error(written.error());
}

void generate_index(const std::filesystem::path& path) {
    auto rows = index_rows();
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return std::tie(a.date, a.kind, a.mark) < std::tie(b.date, b.kind, b.mark);
    });
    write_or_throw(path, index::format_index(rows));
}

// Half updates of existing documents (a new link, a corrected name), half new ones.
void generate_merge_rows(const std::filesystem::path& path) {
    const auto existing = index_rows();
    std::mt19937 rng(777);
    std::vector<index::IndexRow> rows;
    for (int i = 0; i < MERGE_ROWS / 2; ++i) {
        index::IndexRow r = existing[rng() % existing.size()];
        r.url += "&v=2";
        r.name = "ΔΙΟΡΘΩΜΕΝΗ " + r.name;
        r.net.clear();  // a poorer read: never clears the stored value
        rows.push_back(r);
    }
    for (int i = 0; i < MERGE_ROWS / 2; ++i) rows.push_back(make_index_row(rng, 500000000000000LL + i));
    write_or_throw(path, index::format_index(rows));
}

// A client folder whose ΕΥΡΕΤΗΡΙΟ.csv is a copy of the data set's index.
struct ClientFolder {
    std::filesystem::path folder;
    std::filesystem::path source;
    explicit ClientFolder(const char* name) {
        source = index_100k_file();
        folder = std::filesystem::temp_directory_path() /
                 (std::string("kivotos-bench-") + name + "-" + std::to_string(platform::current_pid()));
        std::filesystem::create_directories(folder);
        reset();
    }
    // Written and synced like a merge leaves it: a plain copy would leave 37 MB waiting
    // for the disk, and the next sync of any file (the merge's own) would pay for it.
    // Copied in pieces, so the copy adds nothing to the peak memory of the benchmarks.
    void reset() const {
        const auto target = index::index_path(folder);
        const auto tmp = atomic_temp_path(target);
        std::ifstream in(source, std::ios::binary);
        platform::SyncedFileWriter out(tmp);
        std::string piece(1 << 20, '\0');
        while (in && out.ok()) {
            in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
            out.write(std::string_view(piece.data(), static_cast<std::size_t>(in.gcount())));
        }
        if (!out.finish()) throw std::runtime_error(out.error());
        std::filesystem::rename(tmp, target);
    }
    ~ClientFolder() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

// The text to look for: the data folder's search.txt (its first line, trimmed) when it
// has one, so that a data set is measured on a search that finds its rows.
std::string search_text() {
    const auto file = data_dir() / "search.txt";
    if (!std::filesystem::exists(file)) return "ζυθοποιια";
    const auto text = read_file(file);
    if (!text) throw std::runtime_error(text.error());
    return trim(std::string_view(*text).substr(0, text->find('\n')));
}

// The index read and searched in one pass, as the search tab does it; the tab keeps
// its result table from one search to the next, and so does this loop.
void index_load_search(benchmark::State& st) {
    const ClientFolder client("index-search");
    index::IndexTable hits;
    index::SearchFilter filter;
    filter.text = search_text();
    std::size_t rows = 0;
    for (auto _ : st) {
        const auto found = index::search_file(client.folder, filter, hits);
        rows = found ? *found : 0;
        benchmark::DoNotOptimize(hits.size());
    }
    if (rows != INDEX_ROWS && !data_given()) st.SkipWithError("the index did not load whole");
    st.counters["rows"] = static_cast<double>(rows);
    st.counters["found"] = static_cast<double>(hits.size());
    st.counters["MB"] =
        static_cast<double>(std::filesystem::file_size(index::index_path(client.folder))) / 1e6;
}

// The same through `load` and `search`: every row a record of its own, every hit copied.
void index_load_search_rows(benchmark::State& st) {
    const ClientFolder client("index-search-rows");
    const std::string text = search_text();
    std::size_t rows = 0, found = 0;
    for (auto _ : st) {
        const auto loaded = index::load(client.folder);
        index::SearchFilter filter;
        filter.text = text;
        const auto hits = index::search(loaded, filter);
        rows = loaded.size();
        found = hits.size();
        benchmark::DoNotOptimize(hits.data());
    }
    if (rows != INDEX_ROWS && !data_given()) st.SkipWithError("the index did not load whole");
    st.counters["rows"] = static_cast<double>(rows);
    st.counters["found"] = static_cast<double>(found);
}

void index_merge(benchmark::State& st) {
    const ClientFolder client("index-merge");
    const auto text = read_file(data_file("rows1000.csv", generate_merge_rows));
    if (!text) {
        st.SkipWithError(text.error().c_str());
        return;
    }
    const auto incoming = index::parse_index(*text);
    if (!incoming) {
        st.SkipWithError("rows1000.csv is not a valid index file");
        return;
    }
    index::MergeResult result;
    for (auto _ : st) {
        st.PauseTiming();
        client.reset();
        st.ResumeTiming();
        result = index::merge(client.folder, *incoming);
        if (!result.ok()) {
            st.SkipWithError(result.error->c_str());
            break;
        }
    }
    st.counters["added"] = static_cast<double>(result.added);
    st.counters["updated"] = static_cast<double>(result.updated);
}

}  // namespace

std::filesystem::path index_100k_file() {
    return data_file("index100k.csv", generate_index);
}

BENCHMARK(index_load_search)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(index_load_search_rows)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(index_merge)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace kivotos::bench
