#include <algorithm>
#include <string>
#include <system_error>

#include "invoice_index/fold.hpp"
#include "invoice_index/index.hpp"
#include "invoice_index/index_file.hpp"
#include "invoice_index/index_read.hpp"
#include "invoice_index/row_match.hpp"
#include "invoice_index/text_trim.hpp"

namespace kivotos::index {
namespace {

constexpr std::size_t MAX_FOLDED_NAMES = 4096;
constexpr std::size_t MARK = 0, KIND = 1, DATE = 2, AFM = 3, NAME = 4, TYPE = 5, SERIES = 6, AA = 7;

}  // namespace

RowMatcher::RowMatcher(const SearchFilter& filter, const StructuredIndex* structured)
    : afm_(trim_ws(filter.afm)),
      needle_(fold(trim_ws(filter.text))),
      kind_(filter.kind),
      from_(filter.date_from),
      to_(filter.date_to),
      structured_(structured) {
    if (!needle_.empty()) finder_.emplace(needle_.cbegin(), needle_.cend());
}

bool RowMatcher::operator()(const RowFields& row) {
    if (!kind_.empty() && row[KIND] != kind_) return false;
    if (!from_.empty() && (row[DATE].empty() || row[DATE] < from_)) return false;
    if (!to_.empty() && (row[DATE].empty() || row[DATE] > to_)) return false;
    if (!afm_.empty() && row[AFM].find(afm_) == std::string_view::npos) return false;
    if (needle_.empty()) return true;
    // Joined with blanks, so a needle with a blank can match across two fields.
    haystack_.clear();
    auto known = folded_names_.find(row[NAME]);
    if (known != folded_names_.end()) {
        haystack_ += known->second;
    } else {
        fold_append(haystack_, row[NAME]);
        if (folded_names_.size() < MAX_FOLDED_NAMES) folded_names_.emplace(row[NAME], haystack_);
    }
    haystack_ += ' ';
    fold_append(haystack_, row[SERIES]);
    haystack_ += ' ';
    fold_append(haystack_, row[AA]);
    haystack_ += ' ';
    fold_append(haystack_, row[MARK]);
    haystack_ += ' ';
    fold_append(haystack_, row[TYPE]);
    if (std::search(haystack_.cbegin(), haystack_.cend(), *finder_) != haystack_.cend()) return true;
    if (!structured_) return false;
    const auto found = structured_->find(std::string(row[MARK]));
    if (found == structured_->end() || found->second.lines.empty()) return false;
    haystack_.clear();
    fold_append(haystack_, found->second.lines);
    return std::search(haystack_.cbegin(), haystack_.cend(), *finder_) != haystack_.cend();
}

std::vector<std::size_t> search_positions(const std::vector<IndexRow>& rows, const SearchFilter& filter,
                                          const StructuredIndex* structured) {
    RowMatcher matches(filter, structured);
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (matches(fields_of(rows[i]))) kept.push_back(i);
    return kept;
}

std::vector<IndexRow> search(const std::vector<IndexRow>& rows, const SearchFilter& filter,
                             const StructuredIndex* structured) {
    std::vector<IndexRow> kept;
    for (std::size_t i : search_positions(rows, filter, structured)) kept.push_back(rows[i]);
    return kept;
}

Result<std::size_t> search_file(const std::filesystem::path& client_folder, const SearchFilter& filter,
                                IndexTable& hits, const StructuredIndex* structured) {
    hits.clear();
    const auto path = index_path(client_folder);
    std::error_code ec;
    // The text is at most the whole file; a row takes a few hundred bytes (more rows
    // than that still fit, the table then grows).
    if (const auto size = std::filesystem::file_size(path, ec); !ec) hits.reserve(size, size / 128 + 1);
    RowMatcher matches(filter, structured);
    std::size_t total = 0;
    bool fits = true;
    const IndexFileRead read = read_index_file(path, [&](const RowFields& row) {
        ++total;
        if (fits && matches(row)) fits = hits.add(row);
    });
    if (read.state != FileState::read || !fits) hits.clear();
    if (read.state == FileState::failed) return Result<std::size_t>::failure(read.error, read.code);
    return read.state == FileState::read && fits ? total : 0;
}

Result<std::size_t> count_rows(const std::filesystem::path& client_folder) {
    std::size_t total = 0;
    const IndexFileRead read = read_index_file(index_path(client_folder), [&](const RowFields&) { ++total; });
    if (read.state == FileState::failed) return Result<std::size_t>::failure(read.error, read.code);
    return read.state == FileState::read ? total : 0;
}

}  // namespace kivotos::index
