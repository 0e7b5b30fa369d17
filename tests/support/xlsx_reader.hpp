#pragma once
// Reads an .xlsx file back cell by cell, so tests check what a spreadsheet program
// would see: cell types, resolved texts, fonts, number formats, hyperlinks, column
// widths, formulas, auto-filter and frozen panes.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kivotos::test {

struct XlsxFont {
    bool bold = false;
    bool italic = false;
    std::string underline;  // "" none, "single", "double", ...
    std::string color;      // RGB hex without alpha, upper case ("0563C1"); "" when unset
    std::string name;
    double size = 0;
};

struct XlsxCell {
    std::string ref;      // "C2"
    std::string type;     // t attribute: "s" shared string, "inlineStr", "str", "b", "e", "n" or ""
    std::string value;    // resolved text (shared/inline strings looked up) or the raw <v>
    std::string formula;  // text of <f>, without "="
    int style = 0;        // s attribute (cellXfs index)
    XlsxFont font;
    std::string num_format;  // format code ("@", "#,##0.00", "General", ...)

    bool is_text() const { return type == "s" || type == "inlineStr" || type == "str"; }
    bool is_number() const { return type.empty() || type == "n"; }
};

struct XlsxSheet {
    std::string name;
    std::map<std::string, XlsxCell> cells;          // by reference ("A1")
    std::map<int, double> col_widths;               // 1-based column -> width as stored in the file
    std::map<std::string, std::string> hyperlinks;  // cell ref -> external target (or "#location")
    std::string autofilter;                         // ref of <autoFilter>, "" when none
    std::string frozen_top_left;                    // topLeftCell of a frozen pane, "" when none
    int frozen_rows = 0;
    int frozen_cols = 0;

    const XlsxCell* cell(const std::string& ref) const;
    std::string text(const std::string& ref) const;  // "" for a missing cell
    int max_row() const;
    int max_col() const;
    // Width in character units, as a spreadsheet program shows it (0 when unset).
    double width_chars(int col) const;
};

struct XlsxBook {
    std::vector<XlsxSheet> sheets;  // workbook order
    const XlsxSheet* sheet(const std::string& name) const;
};

// Reads the whole workbook; nullopt (with a reason in *error) when it is not a
// readable xlsx file.
std::optional<XlsxBook> read_xlsx(const std::string& path, std::string* error = nullptr);

// "C2" -> {2, 3}; 1-based row and column.
std::pair<int, int> split_ref(const std::string& ref);
std::string make_ref(int row, int col);

}  // namespace kivotos::test
