#include "office_gen.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>

#include "common/dates.hpp"
#include "invoice_index/index.hpp"
#include "invoice_index/index_file.hpp"
#include "office/pending_map.hpp"
#include "office/registry.hpp"
#include "office/state_store.hpp"
#include "platform/platform.hpp"

namespace kivotos::office {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr long long MARK_BASE = 400000000000000LL;
constexpr long long MARKS_PER_CLIENT = 1000000;

const char* const ISSUERS[] = {"ΠΡΟΜΗΘΕΥΤΗΣ ΧΑΡΤΙΚΩΝ Α.Ε.", "ΕΝΕΡΓΕΙΑΚΗ ΑΤΤΙΚΗΣ Α.Ε.",
                               "ΤΗΛΕΠΙΚΟΙΝΩΝΙΕΣ Ε.Π.Ε.",    "ΚΑΥΣΙΜΑ ΒΟΡΕΙΟΥ Ο.Ε.",
                               "ΛΟΓΙΣΤΙΚΑ ΕΙΔΗ ΙΚΕ",        "ΜΕΤΑΦΟΡΙΚΗ ΝΟΤΟΥ Α.Ε."};

// mt19937_64's sequence is fixed by the standard; the library's distributions are not,
// so values are taken from it directly.
class Dice {
public:
    explicit Dice(std::uint64_t seed) : engine_(seed) {}
    std::uint64_t below(std::uint64_t n) { return engine_() % n; }

private:
    std::mt19937_64 engine_;
};

std::string two(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

std::string month_text(const Date& d) {
    return std::to_string(d.year) + "-" + two(d.month);
}

Date months_before(Date d, int months) {
    int index = d.year * 12 + (d.month - 1) - months;
    return Date{index / 12, index % 12 + 1, 1};
}

// Noon of a local day, on the file clock.
fs::file_time_type noon_of(const Date& d) {
    std::tm tm{};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    return fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(std::mktime(&tm)));
}

std::string amount(std::uint64_t cents) {
    return std::to_string(cents / 100) + "." + two(static_cast<int>(cents % 100));
}

// The sim routes that answer client `c`'s documents on every provider, each PDF naming
// the client's ΑΦΜ (the check of a downloaded PDF).
void add_client_routes(json& routes, int c, const std::string& afm) {
    const std::string prefix = "/c" + std::to_string(c) + "/";
    const std::string text = "Invoice for VAT number " + afm;
    routes.push_back({{"host", DIRECT_HOST}, {"path_prefix", prefix}, {"pdf_text", text}});
    routes.push_back({{"host", OFFICIAL_HOST},
                      {"path_prefix", "/inv" + prefix},
                      {"path_suffix", "/pdf"},
                      {"pdf_text", text}});
    routes.push_back({{"host", JSON_HOST}, {"path_prefix", prefix}, {"json_pdf_text", text}});
    routes.push_back({{"host", PACED_HOST}, {"path_prefix", prefix}, {"pdf_text", text}});
}

// A link as the files on disk keep it: with the simulator's port when it is known.
std::string on_disk(std::string url, int port) {
    if (port == 0) return url;
    const auto at = url.find("{port}");
    if (at != std::string::npos) url.replace(at, 6, std::to_string(port));
    return url;
}

}  // namespace

std::string afm_from(std::uint32_t eight_digits) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08u", eight_digits % 100000000u);
    int sum = 0;
    for (int i = 0; i < 8; ++i) sum += (digits[i] - '0') << (8 - i);
    return std::string(digits) + static_cast<char>('0' + sum % 11 % 10);
}

Office generate_office(const fs::path& app_dir, const OfficeShape& shape) {
    const auto today_parsed = parse_iso_date(shape.today.empty() ? today_iso() : shape.today);
    if (!today_parsed) throw std::runtime_error("not a date: " + shape.today);
    const Date today = *today_parsed;
    Dice dice(shape.seed);
    fs::create_directories(app_dir);

    Office office;
    json routes = json::array();
    // A direct link's official "/pdf" form is not found, so the link itself is fetched.
    for (const char* host : {DIRECT_HOST, PACED_HOST})
        routes.push_back({{"host", host}, {"path_suffix", "/pdf"}, {"status", 404}, {"body", "not found"}});
    routes.push_back({{"host", FAILING_HOST}, {"status", 503}, {"body", "Service unavailable"}});
    json accounts = json::array();
    std::vector<office::ClientRecord> records;
    office::State state = office::State::object();

    for (int c = 1; c <= shape.clients; ++c) {
        char name_text[64];
        std::snprintf(name_text, sizeof name_text, "Πελάτης %03d Α.Ε.", c);
        const std::string name = name_text;
        const std::string afm = afm_from(static_cast<std::uint32_t>(dice.below(100000000)));
        const std::string user = "office-user-" + std::to_string(c);
        const std::string key =
            "office-key-" + std::to_string(c) + "-" + std::to_string(dice.below(1000000000));
        records.push_back({name, afm, user, key, "", ""});
        office.names.push_back(name);
        add_client_routes(routes, c, afm);

        const fs::path client_dir = office::client_dir_of(app_dir, name);
        const long long base = MARK_BASE + c * MARKS_PER_CLIENT;
        long long mark = base;
        std::vector<index::IndexRow> rows;
        std::vector<office::PendingItem> pending;
        for (int m = shape.history_months - 1; m >= 0; --m) {
            const Date first = months_before(today, m);
            const int last_day = m == 0 ? today.day : last_day_of_month(first).day;
            const fs::path month_dir = client_dir / month_text(first);
            fs::create_directories(month_dir);
            auto newest = fs::file_time_type::min();
            for (int i = 0; i < shape.history_pdfs; ++i) {
                const Date issued{first.year, first.month,
                                  1 + i * last_day / std::max(shape.history_pdfs, 1)};
                const std::string mark_text = std::to_string(++mark);
                const std::string date = format_iso_date(issued);
                const std::string url = "http://" + std::string(DIRECT_HOST) + ":{port}/c" +
                                        std::to_string(c) + "/" + mark_text + ".pdf";
                const std::uint64_t net = 1000 + dice.below(500000);
                if (shape.write_indexes)
                    rows.push_back({mark_text, std::string(index::KIND_EXPENSE), date,
                                    afm_from(static_cast<std::uint32_t>(90000000 + i % 6)), ISSUERS[i % 6],
                                    "1.1", "Α", std::to_string(i + 1), amount(net), amount(net * 24 / 100),
                                    amount(net + net * 24 / 100), on_disk(url, shape.port)});
                const fs::path file = month_dir / (mark_text + ".pdf");
                std::ofstream(file, std::ios::binary) << "%PDF-1.4\n%%EOF\n";
                // Noon of the issue day; today's files at midnight, so that no time lies ahead.
                const auto when =
                    issued == today ? noon_of(issued) - std::chrono::hours(12) : noon_of(issued);
                fs::last_write_time(file, when);
                newest = std::max(newest, when);
                ++office.history_pdfs;
            }
            // The folder as the last download of its month left it.
            if (newest != fs::file_time_type::min()) fs::last_write_time(month_dir, newest);
        }
        // Documents whose PDF could not be had: pending, with a link to the failing share.
        for (int p = 0; p < shape.pending_per_client && shape.history_months > 0; ++p) {
            const Date first = months_before(today, static_cast<int>(dice.below(shape.history_months)));
            const Date issued{first.year, first.month, 1 + static_cast<int>(dice.below(28))};
            const std::string mark_text = std::to_string(++mark);
            pending.push_back({mark_text,
                               {on_disk("http://" + std::string(FAILING_HOST) + ":{port}/c" +
                                            std::to_string(c) + "/" + mark_text,
                                        shape.port),
                                std::min(format_iso_date(issued), format_iso_date(today))}});
        }
        if (shape.write_indexes && !rows.empty()) {
            std::sort(rows.begin(), rows.end(), [](const index::IndexRow& a, const index::IndexRow& b) {
                return std::tie(a.date, a.kind, a.mark) < std::tie(b.date, b.kind, b.mark);
            });
            std::ofstream(index::index_path(client_dir), std::ios::binary) << index::format_index(rows);
        }
        if (mark > base) office::set_saved_mark(state, name, mark);
        office::PendingMap pending_map(state, name);
        for (const auto& item : pending) pending_map.set(item.mark, item.entry);
        pending_map.put_into(state);

        json documents = json::array();
        for (int j = 0; j < shape.new_docs; ++j) {
            const std::string mark_text = std::to_string(++mark);
            const std::string path = "/c" + std::to_string(c) + "/" + mark_text;
            const std::uint64_t pick = dice.below(100);
            std::string url;
            if (pick < 40) {
                url = "http://" + std::string(DIRECT_HOST) + ":{port}" + path + ".pdf";
            } else if (pick < 60) {
                url = "http://" + std::string(OFFICIAL_HOST) + ":{port}/inv" + path;
            } else if (pick < 75) {
                url = "http://" + std::string(JSON_HOST) + ":{port}" + path;
            } else if (pick < 90) {
                url = "http://" + std::string(PACED_HOST) + ":{port}" + path + ".pdf";
            } else {
                url = "http://" + std::string(FAILING_HOST) + ":{port}" + path;
                ++office.failing_documents;
            }
            const bool einvoice = j * 100 < shape.einvoice_percent * shape.new_docs;
            if (einvoice) {
                if (pick >= 90) --office.failing_documents;
                url = "http://" + std::string(EINVOICE_HOST) + ":{port}" + path;
            }
            const std::uint64_t net = 1000 + dice.below(500000);
            documents.push_back({{"mark", mark_text},
                                 {"issue_date", format_iso_date(add_days(today, -static_cast<int>(j % 3)))},
                                 {"issuer_afm", afm_from(static_cast<std::uint32_t>(90000000 + j % 6))},
                                 {"issuer_name", ISSUERS[j % 6]},
                                 {"counterpart_afm", afm},
                                 {"type", "1.1"},
                                 {"series", "Β"},
                                 {"aa", std::to_string(j + 1)},
                                 {"net", amount(net)},
                                 {"vat", amount(net * 24 / 100)},
                                 {"gross", amount(net + net * 24 / 100)},
                                 {"url", url}});
            if (einvoice) documents.back()["einvoice"] = true;
            ++office.new_documents;
        }
        accounts.push_back(
            {{"user_id", user}, {"subscription_key", key}, {"documents", std::move(documents)}});
    }

    if (auto saved = office::save_registry(app_dir / "clients.csv", records); !saved)
        throw std::runtime_error(saved.error());
    if (auto saved = office::save_state(app_dir / platform::to_path(office::STATE_FILE_NAME), state); !saved)
        throw std::runtime_error(saved.error());
    office.scenario = {{"routes", std::move(routes)},
                       {"mydata", {{"page_size", 100}, {"accounts", std::move(accounts)}}}};
    return office;
}

}  // namespace kivotos::office
