#pragma once
// A whole accounting office for the simulator and the benchmarks: N clients with their
// own ΑΦΜ and credentials, a year of history on disk (month folders of PDFs, indexes,
// pending maps in state.json) and the day's new documents from a mix of providers, as a
// kivotos-sim scenario. The same seed and day give the same office, byte for byte.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kivotos::office {

struct OfficeShape {
    int clients = 300;
    int new_docs = 25;            // per client, waiting in myDATA for today's run
    int history_months = 12;      // month folders on disk, the current one last
    int history_pdfs = 100;       // PDFs per month folder
    int pending_per_client = 10;  // history documents without a PDF, pending in the state
    bool write_indexes = true;
    std::uint64_t seed = 1;
    std::string today;  // YYYY-MM-DD; empty: the local date
    int port = 0;       // the simulator's port for links kept on disk; 0 leaves "{port}"
    // The share (in percent) of each client's day's documents, its first ones, that come
    // from a provider that also serves the structured e-invoice; the others keep their
    // providers.
    int einvoice_percent = 0;
};

// Where each provider of the day's documents answers (hosts under .localhost; the paced
// host must be among KIVOTOS_PACED_HOSTS).
inline constexpr const char* DIRECT_HOST = "files.localhost";
inline constexpr const char* OFFICIAL_HOST = "www1.aade.localhost";
inline constexpr const char* JSON_HOST = "json.localhost";
inline constexpr const char* PACED_HOST = "paced.localhost";
inline constexpr const char* FAILING_HOST = "down.localhost";
inline constexpr const char* EINVOICE_HOST = "einvoice.localhost";

struct Office {
    std::vector<std::string> names;  // client names in registry order
    nlohmann::json scenario;         // kivotos-sim scenario ("{port}" left in place)
    long history_pdfs = 0;           // PDF files written
    long new_documents = 0;          // documents waiting in myDATA
    long failing_documents = 0;      // of those, served by the failing share
};

// Writes clients.csv, state.json and the client folders into `app_dir` (created) and
// returns the scenario of the day's documents.
Office generate_office(const std::filesystem::path& app_dir, const OfficeShape& shape);

// A valid ΑΦΜ made from eight digits (the check digit added).
std::string afm_from(std::uint32_t eight_digits);

}  // namespace kivotos::office
