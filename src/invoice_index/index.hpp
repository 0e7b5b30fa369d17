#pragma once
// The per-client index file ΕΥΡΕΤΗΡΙΟ.csv and the offline search over it: what the
// other floors use of the index. The module knows nothing of clients: every operation
// takes the client folder. Defined by part: the row in index_row.cpp, the file's place,
// load and merge in index_store.cpp, fold in fold.cpp, search in search.cpp (the file
// form itself is index_file.hpp's).
#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kivotos::index {

inline constexpr std::string_view INDEX_FILENAME = "ΕΥΡΕΤΗΡΙΟ.csv";
inline constexpr char DELIM = ';';
inline constexpr std::string_view KIND_EXPENSE = "ΕΞΟΔΑ";
inline constexpr std::string_view KIND_INCOME = "ΕΣΟΔΑ";
inline constexpr std::size_t COLUMN_COUNT = 12;

// Keys in file order, and their Greek header titles in the same order.
inline constexpr std::array<std::string_view, COLUMN_COUNT> COLUMNS = {
    "mark", "kind", "date", "afm", "name", "type", "series", "aa", "net", "vat", "gross", "url"};
inline constexpr std::array<std::string_view, COLUMN_COUNT> HEADERS_GR = {
    "MARK",  "Είδος",   "Ημερομηνία",  "ΑΦΜ", "Επωνυμία",      "Τύπος",
    "Σειρά", "Αριθμός", "Καθαρή αξία", "ΦΠΑ", "Συνολική αξία", "Link"};

// One document of the index; keyed by (mark, kind). Empty text = absent.
struct IndexRow {
    std::string mark, kind, date, afm, name, type, series, aa, net, vat, gross, url;

    // Field by column number (0..11, the order of COLUMNS).
    std::string& field(std::size_t column);
    const std::string& field(std::size_t column) const;
    bool operator==(const IndexRow&) const = default;
};

// Column number of a key ("mark", ...), or nothing.
std::optional<std::size_t> column_of(std::string_view key);

// A row from key/value pairs (unknown keys ignored, values trimmed).
IndexRow make_row(const std::vector<std::pair<std::string, std::string>>& values);

std::filesystem::path index_path(const std::filesystem::path& client_folder);

// Rows in file order; empty when the file is missing, empty, unreadable or undecodable
// (for display and measurement only: nothing is ever written back from it).
std::vector<IndexRow> load(const std::filesystem::path& client_folder);

// What tests control in a merge: how long to wait for another process's merge, when a
// lock counts as abandoned, and the clock that dates a set-aside file.
struct MergeOptions {
    std::chrono::milliseconds lock_wait{30000};
    std::chrono::milliseconds lock_stale_after{std::chrono::minutes(10)};
    std::chrono::milliseconds lock_poll{50};
    std::chrono::system_clock::time_point now{};  // default: the current time
};

struct MergeResult {
    std::size_t added = 0;
    std::size_t updated = 0;
    std::optional<std::string> error;  // set when the file could not be read or written
    // Where an existing index that could not be read was moved to, when it was (the
    // merge then wrote a new index from the incoming rows alone).
    std::optional<std::filesystem::path> set_aside;
    bool ok() const { return !error; }
};

// Merges rows into the client's index (an empty value never clears a stored one),
// sorts by (date, kind, MARK) and rewrites the file atomically. Rows with an empty
// MARK are dropped; when none is left the file is not touched. An existing file whose
// bytes are not the index's form is set aside (renamed with a date) first; one that the
// system cannot read (open or read error) is an error, and nothing is written. Merges
// of one index from several processes are serialised by a lock file beside it.
MergeResult merge(const std::filesystem::path& client_folder, const std::vector<IndexRow>& incoming,
                  const MergeOptions& options = {});

// The lock file that serialises merges, beside the index.
std::filesystem::path index_lock_path(const std::filesystem::path& client_folder);

// Where the row's PDF belongs (the file need not exist).
std::filesystem::path pdf_path(const std::filesystem::path& client_folder, const IndexRow& row);

// Comparison form of a text: full lower case, NFD, combining marks removed, final
// sigma as σ. Never stored.
std::string fold(std::string_view text);

struct SearchFilter {
    std::string date_from;  // YYYY-MM-DD, inclusive
    std::string date_to;    // YYYY-MM-DD, inclusive
    std::string afm;        // partial ΑΦΜ
    std::string text;       // searched in name, series, number, MARK and type (folded), and in
                            // the lines' descriptions where the search is given them
    std::string kind;       // exact
};

// What the structured e-invoices add, by MARK (structured_index.hpp).
struct StructuredEntry;
using StructuredIndex = std::unordered_map<std::string, StructuredEntry>;

// The rows that pass every given filter, in input order; with `structured`, the text
// filter also finds a row by a description of its structured form's lines. (For a
// large index, search_file in index_table.hpp reads and filters the file in one pass
// instead.)
std::vector<IndexRow> search(const std::vector<IndexRow>& rows, const SearchFilter& filter,
                             const StructuredIndex* structured = nullptr);

}  // namespace kivotos::index
