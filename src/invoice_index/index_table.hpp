#pragma once
// Index rows held compactly, and the search that reads the index file straight into
// them. For a large index this is the fast way: one text holds every value, so a
// result of a hundred thousand rows costs a handful of allocations, not two per value.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "invoice_index/index.hpp"

namespace kivotos::index {

// One row's values by column number (the order of COLUMNS).
using RowFields = std::array<std::string_view, COLUMN_COUNT>;

class IndexTable {
public:
    std::size_t size() const { return ends_.size() / COLUMN_COUNT; }
    bool empty() const { return ends_.empty(); }
    // Value of a row by column number (0..11); valid until the table changes.
    std::string_view field(std::size_t row, std::size_t column) const;
    // A copy of the row as a record.
    IndexRow row(std::size_t row) const;
    // Appends a row; false (and nothing added) once the table would pass 4 GiB of text.
    bool add(const RowFields& fields);
    bool add(const IndexRow& row);
    // Empties the table but keeps its memory, so that filling it again is cheap.
    void clear();
    // Room for this much text and this many rows. Room that is never filled takes no
    // physical memory, while growing step by step copies the text again and again.
    void reserve(std::size_t text_bytes, std::size_t rows);

private:
    std::string text_;
    std::vector<std::uint32_t> ends_;  // end of each value in text_, row after row
};

// Searches the client's index as it reads the file, without loading it first: `hits`
// is emptied (its memory kept) and receives the rows that pass `filter`, in file
// order, exactly the rows `search(load(client_folder), filter)` gives. Returns the
// number of rows in the file: 0 when it is missing, empty or undecodable; an error
// (the system's cause) when it cannot be read. In both cases `hits` stays empty.
Result<std::size_t> search_file(const std::filesystem::path& client_folder, const SearchFilter& filter,
                                IndexTable& hits, const StructuredIndex* structured = nullptr);

// The number of rows `load` would give, without keeping any; an error as for search_file.
Result<std::size_t> count_rows(const std::filesystem::path& client_folder);

// The positions (in `rows`) of the rows that pass the filter, in order: `search`
// without copying rows.
std::vector<std::size_t> search_positions(const std::vector<IndexRow>& rows, const SearchFilter& filter,
                                          const StructuredIndex* structured = nullptr);

}  // namespace kivotos::index
