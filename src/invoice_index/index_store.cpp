// The index on disk: where it lives, loading it, merging rows into it.
#include <algorithm>
#include <numeric>
#include <system_error>
#include <unordered_map>

#include "common/atomic_file.hpp"
#include "common/dates.hpp"
#include "common/file_names.hpp"
#include "invoice_index/index.hpp"
#include "invoice_index/index_file.hpp"
#include "invoice_index/index_read.hpp"
#include "invoice_index/merge_lock.hpp"
#include "invoice_index/merge_sorted.hpp"
#include "invoice_index/row_update.hpp"
#include "invoice_index/text_trim.hpp"
#include "platform/platform.hpp"

namespace kivotos::index {
namespace {

struct ReadIndex {
    IndexFileRead file;
    std::vector<IndexRow> rows;
};

ReadIndex read_index(const std::filesystem::path& path) {
    ReadIndex result;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec) result.rows.reserve(static_cast<std::size_t>(size / 256 + 1));
    result.file = read_index_file(path, [&](const RowFields& fields) {
        IndexRow& row = result.rows.emplace_back();
        for (std::size_t c = 0; c < COLUMN_COUNT; ++c) row.field(c).assign(fields[c]);
    });
    if (result.file.state != FileState::read) result.rows = {};
    return result;
}

// "ΕΥΡΕΤΗΡΙΟ.unreadable-2026-06-15-143000.csv" beside the index (a number is added if
// that name is taken), so the user's file is kept when a merge writes a new index.
// Its new path, or the error text.
Result<std::filesystem::path> set_aside(const std::filesystem::path& index_file,
                                        std::chrono::system_clock::time_point now) {
    const std::string stamp = local_time_text(now, "%Y-%m-%d-%H%M%S");
    const std::string stem =
        std::string(INDEX_FILENAME.substr(0, INDEX_FILENAME.size() - 4)) + ".unreadable-" + stamp;
    std::error_code ec;
    for (int n = 1; n < 1000; ++n) {
        // Appended piece by piece: "-" + std::to_string(n) draws a false -Wrestrict from GCC 12 at -O3.
        std::string name = stem;
        if (n > 1) name.append("-").append(std::to_string(n));
        name += ".csv";
        const auto target = index_file.parent_path() / platform::to_path(name);
        if (std::filesystem::exists(target, ec)) continue;
        std::filesystem::rename(index_file, target, ec);
        if (ec)
            return Result<std::filesystem::path>::failure("cannot set aside the unreadable index " +
                                                          platform::from_path(index_file) + ": " +
                                                          platform::system_error_text(ec));
        return target;
    }
    return Result<std::filesystem::path>::failure("cannot set aside the unreadable index " +
                                                  platform::from_path(index_file) + ": no free name");
}

std::string row_key(const IndexRow& row) {
    std::string key;
    key.reserve(row.mark.size() + row.kind.size() + 1);
    key += row.mark;
    key += '\x1f';
    key += row.kind;
    return key;
}

IndexRow trimmed(const IndexRow& row) {
    IndexRow out;
    for (std::size_t c = 0; c < COLUMN_COUNT; ++c) out.field(c) = std::string(trim_ws(row.field(c)));
    return out;
}

}  // namespace

std::filesystem::path index_path(const std::filesystem::path& client_folder) {
    return client_folder / platform::to_path(INDEX_FILENAME);
}

std::filesystem::path index_lock_path(const std::filesystem::path& client_folder) {
    return client_folder / platform::to_path(std::string(INDEX_FILENAME) + ".lock");
}

std::vector<IndexRow> load(const std::filesystem::path& client_folder) {
    auto read = read_index(index_path(client_folder));
    return read.file.state == FileState::read ? std::move(read.rows) : std::vector<IndexRow>{};
}

MergeResult merge(const std::filesystem::path& client_folder, const std::vector<IndexRow>& incoming,
                  const MergeOptions& options) {
    MergeResult result;
    std::vector<IndexRow> fresh;
    for (const auto& row : incoming)
        if (!trim_ws(row.mark).empty()) fresh.push_back(trimmed(row));
    if (fresh.empty()) return result;

    if (auto error = make_merge_folder(client_folder)) {
        result.error = std::move(*error);
        return result;
    }
    const MergeLock lock(index_lock_path(client_folder),
                         LockTimings{options.lock_wait, options.lock_stale_after, options.lock_poll});
    if (!lock.held()) {
        result.error = lock.error();
        return result;
    }

    const auto path = index_path(client_folder);
    if (auto done = merge_into_sorted_file(path, fresh)) return std::move(*done);
    ReadIndex existing = read_index(path);
    if (existing.file.state == FileState::failed) {
        // Merged from what could be read, the index would come out shorter: left as it is.
        result.error = "cannot read " + platform::from_path(path) + ": " + existing.file.error;
        return result;
    }
    if (existing.file.state == FileState::undecodable) {
        const auto now = options.now == std::chrono::system_clock::time_point{}
                             ? std::chrono::system_clock::now()
                             : options.now;
        auto moved = set_aside(path, now);
        if (!moved) {
            result.error = moved.error();
            return result;
        }
        result.set_aside = std::move(*moved);
    }

    std::vector<IndexRow>& rows = existing.rows;
    std::unordered_map<std::string, std::size_t> by_key;
    by_key.reserve(rows.size() + fresh.size());
    {
        // Of two stored rows with one key the later stays (in the earlier one's place).
        std::vector<IndexRow> unique;
        unique.reserve(rows.size());
        for (auto& row : rows) {
            auto [it, inserted] = by_key.try_emplace(row_key(row), unique.size());
            if (inserted)
                unique.push_back(std::move(row));
            else
                unique[it->second] = std::move(row);
        }
        rows = std::move(unique);
    }

    for (auto& row : fresh) {
        auto [it, inserted] = by_key.try_emplace(row_key(row), rows.size());
        if (inserted) {
            rows.push_back(std::move(row));
            ++result.added;
            continue;
        }
        if (update_row(rows[it->second], row)) ++result.updated;
    }

    // Sorted through an index list: moving whole rows around is the slow part.
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto before = [&](std::size_t a, std::size_t b) {
        const IndexRow& x = rows[a];
        const IndexRow& y = rows[b];
        if (int c = x.date.compare(y.date)) return c < 0;
        if (int c = x.kind.compare(y.kind)) return c < 0;
        return x.mark < y.mark;
    };
    if (!std::is_sorted(order.begin(), order.end(), before)) std::sort(order.begin(), order.end(), before);
    std::vector<const IndexRow*> sorted;
    sorted.reserve(rows.size());
    for (std::size_t i : order) sorted.push_back(&rows[i]);

    if (auto written = write_file_atomic(path, format_index(sorted)); !written)
        result.error = written.error();
    return result;
}

std::filesystem::path pdf_path(const std::filesystem::path& client_folder, const IndexRow& row) {
    std::filesystem::path folder = client_folder;
    if (row.kind == KIND_INCOME) folder /= platform::to_path(KIND_INCOME);
    const std::string month =
        safe_month_folder_name(row.date.empty() ? std::string_view("0000-00") : std::string_view(row.date));
    return folder / platform::to_path(month) / platform::to_path(safe_pdf_file_name(row.mark));
}

}  // namespace kivotos::index
