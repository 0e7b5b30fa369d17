#include "invoice_index/structured_index.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include "common/atomic_file.hpp"
#include "common/csv.hpp"
#include "common/utf8.hpp"
#include "invoice_index/formula_guard.hpp"
#include "invoice_index/merge_lock.hpp"
#include "invoice_index/text_trim.hpp"
#include "platform/platform.hpp"

namespace kivotos::index {
namespace {

constexpr std::array<std::string_view, 4> TITLES = {"MARK", "Μορφή", "PDF", "Γραμμές"};

enum class Read { missing, read, undecodable, failed };

struct ReadFile {
    Read state = Read::missing;
    std::string error;
    StructuredIndex rows;
};

ReadFile read_structured(const std::filesystem::path& path) {
    ReadFile out;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) && !ec) return out;
    auto text = read_file(path);
    if (!text) {
        out.state = Read::failed;
        out.error = text.error();
        return out;
    }
    if (!is_valid_utf8(*text)) {
        out.state = Read::undecodable;
        return out;
    }
    const std::vector<CsvRow> records = csv_parse(*text, DELIM);
    if (records.empty()) {
        out.state = Read::read;
        return out;
    }
    // Columns by their titles, so that a file a spreadsheet re-saved in another order reads.
    std::array<std::optional<std::size_t>, TITLES.size()> at;
    for (std::size_t i = 0; i < records.front().size(); ++i)
        for (std::size_t c = 0; c < TITLES.size(); ++c)
            if (trim_ws(records.front()[i]) == TITLES[c]) at[c] = i;
    if (!at[0]) {
        out.state = Read::undecodable;
        return out;
    }
    auto value = [&](const CsvRow& record, std::size_t c) {
        if (!at[c] || *at[c] >= record.size()) return std::string();
        return std::string(unguarded(c, trim_ws(record[*at[c]])));
    };
    for (std::size_t r = 1; r < records.size(); ++r) {
        const std::string mark = value(records[r], 0);
        if (mark.empty()) continue;
        out.rows[mark] = StructuredEntry{value(records[r], 1), value(records[r], 2), value(records[r], 3)};
    }
    out.state = Read::read;
    return out;
}

std::string format_structured(const StructuredIndex& rows) {
    std::vector<const StructuredIndex::value_type*> sorted;
    sorted.reserve(rows.size());
    for (const auto& row : rows) sorted.push_back(&row);
    std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    auto record = [](const std::array<std::string_view, TITLES.size()>& values) {
        CsvRow row;
        for (std::size_t c = 0; c < values.size(); ++c) {
            std::string guarded;
            append_guarded(guarded, c, values[c]);
            row.push_back(std::move(guarded));
        }
        return csv_format_row(row, DELIM);
    };
    std::string out(UTF8_BOM);
    out += record(TITLES);
    for (const auto* row : sorted)
        out += record({row->first, row->second.form, row->second.pdf, row->second.lines});
    return out;
}

// The incoming value unless it is empty.
bool take(std::string& stored, const std::string& incoming) {
    if (incoming.empty() || incoming == stored) return false;
    stored = incoming;
    return true;
}

}  // namespace

std::filesystem::path structured_index_path(const std::filesystem::path& client_folder) {
    return client_folder / platform::to_path(STRUCTURED_INDEX_FILENAME);
}

StructuredIndex load_structured_index(const std::filesystem::path& client_folder) {
    ReadFile read = read_structured(structured_index_path(client_folder));
    return read.state == Read::read ? std::move(read.rows) : StructuredIndex{};
}

MergeResult merge_structured_index(const std::filesystem::path& client_folder,
                                   const std::vector<StructuredRow>& incoming, const MergeOptions& options) {
    MergeResult result;
    std::vector<StructuredRow> fresh;
    for (const auto& row : incoming) {
        StructuredRow clean{std::string(trim_ws(row.mark)),
                            {std::string(trim_ws(row.entry.form)), std::string(trim_ws(row.entry.pdf)),
                             std::string(trim_ws(row.entry.lines))}};
        if (!clean.mark.empty()) fresh.push_back(std::move(clean));
    }
    if (fresh.empty()) return result;

    std::error_code ec;
    std::filesystem::create_directories(client_folder, ec);
    if (ec) {
        result.error =
            "cannot create " + platform::from_path(client_folder) + ": " + platform::system_error_text(ec);
        return result;
    }
    const auto path = structured_index_path(client_folder);
    std::filesystem::path lock_path = path;
    lock_path += ".lock";
    const MergeLock lock(lock_path,
                         LockTimings{options.lock_wait, options.lock_stale_after, options.lock_poll});
    if (!lock.held()) {
        result.error = lock.error();
        return result;
    }
    ReadFile existing = read_structured(path);
    if (existing.state == Read::failed) {
        result.error = "cannot read " + platform::from_path(path) + ": " + existing.error;
        return result;
    }
    StructuredIndex& rows = existing.rows;
    for (auto& row : fresh) {
        auto [it, inserted] = rows.try_emplace(row.mark, row.entry);
        if (inserted) {
            ++result.added;
            continue;
        }
        StructuredEntry& stored = it->second;
        bool changed = take(stored.form, row.entry.form);
        changed = take(stored.pdf, row.entry.pdf) || changed;
        changed = take(stored.lines, row.entry.lines) || changed;
        if (changed) ++result.updated;
    }
    if (auto written = write_file_atomic(path, format_structured(rows)); !written)
        result.error = written.error();
    return result;
}

}  // namespace kivotos::index
