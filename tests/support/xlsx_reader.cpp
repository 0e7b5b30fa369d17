#include "support/xlsx_reader.hpp"

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <pugixml.hpp>

namespace kivotos::test {
namespace {

std::string_view local_name(const char* name) {
    std::string_view n(name);
    auto colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

pugi::xml_node child(pugi::xml_node node, std::string_view name) {
    for (auto c : node.children())
        if (local_name(c.name()) == name) return c;
    return {};
}

std::vector<pugi::xml_node> children(pugi::xml_node node, std::string_view name) {
    std::vector<pugi::xml_node> out;
    for (auto c : node.children())
        if (local_name(c.name()) == name) out.push_back(c);
    return out;
}

pugi::xml_attribute attr(pugi::xml_node node, std::string_view name) {
    for (auto a : node.attributes())
        if (local_name(a.name()) == name) return a;
    return {};
}

class Zip {
public:
    explicit Zip(const std::string& path) {
        int err = 0;
        z_ = zip_open(path.c_str(), ZIP_RDONLY, &err);
        if (!z_) {
            zip_error_t ze;
            zip_error_init_with_code(&ze, err);
            error_ = zip_error_strerror(&ze);
            zip_error_fini(&ze);
        }
    }
    ~Zip() {
        if (z_) zip_discard(z_);
    }
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;

    bool ok() const { return z_ != nullptr; }
    const std::string& error() const { return error_; }

    std::optional<std::string> read(const std::string& name) const {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(z_, name.c_str(), 0, &st) != 0) return std::nullopt;
        zip_file_t* f = zip_fopen(z_, name.c_str(), 0);
        if (!f) return std::nullopt;
        std::string data(static_cast<std::size_t>(st.size), '\0');
        zip_int64_t got = data.empty() ? 0 : zip_fread(f, data.data(), data.size());
        zip_fclose(f);
        if (got < 0 || static_cast<std::size_t>(got) != data.size()) return std::nullopt;
        return data;
    }

private:
    zip_t* z_ = nullptr;
    std::string error_;
};

bool parse(pugi::xml_document& doc, const std::optional<std::string>& text) {
    return text &&
           doc.load_buffer(text->data(), text->size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
}

// Text of a shared string item or inline string: plain <t>, or the runs of rich text
// (phonetic runs are not part of the value).
std::string string_item_text(pugi::xml_node si) {
    if (auto t = child(si, "t")) return t.text().get();
    std::string out;
    for (auto r : children(si, "r"))
        if (auto t = child(r, "t")) out += t.text().get();
    return out;
}

std::string normalize_rgb(std::string rgb) {
    std::transform(rgb.begin(), rgb.end(), rgb.begin(), [](unsigned char c) { return std::toupper(c); });
    if (rgb.size() == 8) rgb = rgb.substr(2);  // ARGB -> RGB
    return rgb;
}

std::string builtin_num_format(int id) {
    static const std::map<int, std::string> formats = {
        {0, "General"}, {1, "0"},       {2, "0.00"},      {3, "#,##0"},        {4, "#,##0.00"},
        {9, "0%"},      {10, "0.00%"},  {11, "0.00E+00"}, {14, "mm-dd-yy"},    {15, "d-mmm-yy"},
        {16, "d-mmm"},  {17, "mmm-yy"}, {20, "h:mm"},     {22, "m/d/yy h:mm"}, {49, "@"},
    };
    auto it = formats.find(id);
    return it == formats.end() ? std::string() : it->second;
}

struct Styles {
    std::vector<XlsxFont> fonts;
    struct Xf {
        int font = 0;
        std::string num_format = "General";
    };
    std::vector<Xf> xfs;
};

Styles read_styles(const Zip& zip) {
    Styles s;
    pugi::xml_document doc;
    if (!parse(doc, zip.read("xl/styles.xml"))) return s;
    auto sheet = child(doc, "styleSheet");
    std::map<int, std::string> custom;
    for (auto f : children(child(sheet, "numFmts"), "numFmt"))
        custom[attr(f, "numFmtId").as_int()] = attr(f, "formatCode").value();
    for (auto f : children(child(sheet, "fonts"), "font")) {
        XlsxFont font;
        if (auto b = child(f, "b")) font.bold = !attr(b, "val") || attr(b, "val").as_bool();
        if (auto i = child(f, "i")) font.italic = !attr(i, "val") || attr(i, "val").as_bool();
        if (auto u = child(f, "u")) {
            font.underline = attr(u, "val") ? attr(u, "val").value() : "single";
            if (font.underline == "none") font.underline.clear();
        }
        if (auto c = child(f, "color"); c && attr(c, "rgb"))
            font.color = normalize_rgb(attr(c, "rgb").value());
        if (auto n = child(f, "name")) font.name = attr(n, "val").value();
        if (auto z = child(f, "sz")) font.size = attr(z, "val").as_double();
        s.fonts.push_back(font);
    }
    for (auto x : children(child(sheet, "cellXfs"), "xf")) {
        Styles::Xf xf;
        xf.font = attr(x, "fontId").as_int();
        int id = attr(x, "numFmtId").as_int();
        auto it = custom.find(id);
        xf.num_format = it != custom.end() ? it->second : builtin_num_format(id);
        s.xfs.push_back(xf);
    }
    return s;
}

std::map<std::string, std::pair<std::string, std::string>> read_rels(const Zip& zip,
                                                                     const std::string& path) {
    std::map<std::string, std::pair<std::string, std::string>> rels;  // id -> (target, mode)
    pugi::xml_document doc;
    if (!parse(doc, zip.read(path))) return rels;
    for (auto r : children(child(doc, "Relationships"), "Relationship"))
        rels[attr(r, "Id").value()] = {attr(r, "Target").value(), attr(r, "TargetMode").value()};
    return rels;
}

std::string resolve_part(const std::string& base_dir, const std::string& target) {
    if (!target.empty() && target[0] == '/') return target.substr(1);
    std::string path = base_dir + target;
    // Collapse "dir/../" pieces.
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto slash = path.find('/', start);
        std::string piece =
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (piece == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!piece.empty() && piece != ".") {
            parts.push_back(piece);
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    std::string out;
    for (auto& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

std::optional<XlsxSheet> read_sheet(const Zip& zip, const std::string& part, const std::string& name,
                                    const std::vector<std::string>& shared, const Styles& styles) {
    pugi::xml_document doc;
    if (!parse(doc, zip.read(part))) return std::nullopt;
    XlsxSheet sheet;
    sheet.name = name;
    auto ws = child(doc, "worksheet");

    for (auto col : children(child(ws, "cols"), "col")) {
        int lo = attr(col, "min").as_int(), hi = attr(col, "max").as_int();
        if (!attr(col, "width")) continue;
        for (int c = lo; c <= hi && c - lo < 16384; ++c) sheet.col_widths[c] = attr(col, "width").as_double();
    }

    for (auto row : children(child(ws, "sheetData"), "row")) {
        for (auto c : children(row, "c")) {
            XlsxCell cell;
            cell.ref = attr(c, "r").value();
            cell.type = attr(c, "t").value();
            cell.style = attr(c, "s").as_int();
            std::string v = child(c, "v").text().get();
            if (cell.type == "s") {
                auto idx = static_cast<std::size_t>(std::strtoul(v.c_str(), nullptr, 10));
                cell.value = idx < shared.size() ? shared[idx] : std::string();
            } else if (cell.type == "inlineStr") {
                cell.value = string_item_text(child(c, "is"));
            } else {
                cell.value = v;
            }
            if (auto f = child(c, "f")) cell.formula = f.text().get();
            if (cell.style >= 0 && static_cast<std::size_t>(cell.style) < styles.xfs.size()) {
                const auto& xf = styles.xfs[cell.style];
                cell.num_format = xf.num_format;
                if (xf.font >= 0 && static_cast<std::size_t>(xf.font) < styles.fonts.size())
                    cell.font = styles.fonts[xf.font];
            }
            sheet.cells[cell.ref] = cell;
        }
    }

    if (auto af = child(ws, "autoFilter")) sheet.autofilter = attr(af, "ref").value();

    for (auto view : children(child(ws, "sheetViews"), "sheetView")) {
        auto pane = child(view, "pane");
        if (!pane) continue;
        std::string state = attr(pane, "state").value();
        if (state == "frozen" || state == "frozenSplit") {
            sheet.frozen_top_left = attr(pane, "topLeftCell").value();
            sheet.frozen_rows = static_cast<int>(attr(pane, "ySplit").as_double());
            sheet.frozen_cols = static_cast<int>(attr(pane, "xSplit").as_double());
        }
    }

    auto slash = part.rfind('/');
    std::string rels_path = part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
    auto rels = read_rels(zip, rels_path);
    for (auto h : children(child(ws, "hyperlinks"), "hyperlink")) {
        std::string ref = attr(h, "ref").value();
        auto loc = attr(h, "location");
        if (auto id = attr(h, "id")) {
            auto it = rels.find(id.value());
            if (it != rels.end())
                sheet.hyperlinks[ref] =
                    it->second.first + (loc ? std::string("#") + loc.value() : std::string());
        } else if (loc) {
            sheet.hyperlinks[ref] = std::string("#") + loc.value();
        }
    }
    return sheet;
}

}  // namespace

std::pair<int, int> split_ref(const std::string& ref) {
    int col = 0, row = 0;
    std::size_t i = 0;
    while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i])))
        col = col * 26 + (std::toupper(static_cast<unsigned char>(ref[i++])) - 'A' + 1);
    while (i < ref.size() && std::isdigit(static_cast<unsigned char>(ref[i])))
        row = row * 10 + (ref[i++] - '0');
    return {row, col};
}

std::string make_ref(int row, int col) {
    std::string letters;
    for (int c = col; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), char('A' + (c - 1) % 26));
    return letters + std::to_string(row);
}

const XlsxCell* XlsxSheet::cell(const std::string& ref) const {
    auto it = cells.find(ref);
    return it == cells.end() ? nullptr : &it->second;
}

std::string XlsxSheet::text(const std::string& ref) const {
    auto c = cell(ref);
    return c ? c->value : std::string();
}

int XlsxSheet::max_row() const {
    int m = 0;
    for (auto& [ref, c] : cells) m = std::max(m, split_ref(ref).first);
    return m;
}

int XlsxSheet::max_col() const {
    int m = 0;
    for (auto& [ref, c] : cells) m = std::max(m, split_ref(ref).second);
    return m;
}

double XlsxSheet::width_chars(int col) const {
    auto it = col_widths.find(col);
    if (it == col_widths.end()) return 0;
    // The file stores width + padding for a 7-pixel digit (Calibri 11); undo it the way
    // a spreadsheet program does before showing the width.
    double pixels = std::trunc(((256 * it->second + std::trunc(128.0 / 7)) / 256) * 7);
    return std::trunc(((pixels - 5) / 7) * 100 + 0.5) / 100;
}

const XlsxSheet* XlsxBook::sheet(const std::string& name) const {
    for (auto& s : sheets)
        if (s.name == name) return &s;
    return nullptr;
}

std::optional<XlsxBook> read_xlsx(const std::string& path, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<XlsxBook> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    Zip zip(path);
    if (!zip.ok()) return fail("not a zip file: " + zip.error());

    std::vector<std::string> shared;
    {
        pugi::xml_document doc;
        if (parse(doc, zip.read("xl/sharedStrings.xml")))
            for (auto si : children(child(doc, "sst"), "si")) shared.push_back(string_item_text(si));
    }
    Styles styles = read_styles(zip);

    pugi::xml_document wb;
    if (!parse(wb, zip.read("xl/workbook.xml"))) return fail("xl/workbook.xml missing or malformed");
    auto rels = read_rels(zip, "xl/_rels/workbook.xml.rels");

    XlsxBook book;
    for (auto s : children(child(child(wb, "workbook"), "sheets"), "sheet")) {
        auto it = rels.find(attr(s, "id").value());
        if (it == rels.end())
            return fail(std::string("no relationship for sheet ") + attr(s, "name").value());
        std::string part = resolve_part("xl/", it->second.first);
        auto sheet = read_sheet(zip, part, attr(s, "name").value(), shared, styles);
        if (!sheet) return fail("sheet part unreadable: " + part);
        book.sheets.push_back(std::move(*sheet));
    }
    return book;
}

}  // namespace kivotos::test
