#pragma once
// The CSV of clients.csv (separator ','; the index file has a reader and writer of
// its own, invoice_index/).
// Fields are quoted only where needed (separator, double quote, CR or LF inside),
// inner quotes doubled; rows are written with CR LF; any line end is read; a UTF-8
// byte-order mark is written by writers and optional for readers.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kivotos {

inline constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
inline constexpr char CSV_COMMA = ',';

using CsvRow = std::vector<std::string>;

// Every row of the text (a leading byte-order mark is skipped). Quoted fields may hold
// separators, quotes and line breaks. Blank lines are not rows.
std::vector<CsvRow> csv_parse(std::string_view text, char separator);

// One field, quoted only when it holds the separator, a double quote, CR or LF.
std::string csv_format_field(std::string_view field, char separator);

// One row with its CR LF line end. A row of one empty field is written as "" so it
// does not read back as a blank line.
std::string csv_format_row(const CsvRow& row, char separator);

// A whole file: byte-order mark (when `with_bom`) followed by every row.
std::string csv_format(const std::vector<CsvRow>& rows, char separator, bool with_bom = true);

// Rows keyed by the header row's names (the first row). A short row's missing values
// are empty; columns without a header name are dropped. Header names and values are
// kept as they are (callers trim).
struct CsvTable {
    std::vector<std::string> header;
    std::vector<std::map<std::string, std::string>> records;
};
CsvTable csv_parse_table(std::string_view text, char separator);

}  // namespace kivotos
