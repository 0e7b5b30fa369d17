/*
 * Loads the structured index and merges new rows into it. A merge cleans the incoming rows, takes
 * the lock, reads the stored file, updates the rows in memory and writes the whole file back.
 * Reading tells four outcomes apart, because a merge may start afresh from a missing or
 * undecodable file but must stop at one it failed to read.
 */
#include "invoice_index/structured_index.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include "common/atomic_file.hpp"
#include "common/csv.hpp"
#include "common/utf8.hpp"
#include "invoice_index/formula_guard.hpp"
#include "invoice_index/merge_lock.hpp"
#include "invoice_index/structured_index_file.hpp"
#include "invoice_index/text_trim.hpp"
#include "platform/platform.hpp"

namespace kivotos::index {
namespace {

// Only `read` comes with rows from the file; `failed` comes with an error text.
enum class Read { missing, read, undecodable, failed };

struct ReadFile {
    Read state = Read::missing;
    std::string error;
    StructuredIndex rows;
};

ReadFile read_structured(const std::filesystem::path& path) {
    ReadFile out;
    std::error_code ec;
    // Counts as missing only when the check itself succeeded. If it reports an error, the read
    // below decides, so that a file that may exist is not taken for an absent one and written
    // over.
    if (!std::filesystem::exists(path, ec) && !ec) return out;
    auto text = read_file(path);
    if (!text) {
        out.state = Read::failed;
        out.error = text.error();
        return out;
    }
    auto rows = parse_structured_index(*text);
    if (!rows) {
        out.state = Read::undecodable;
        return out;
    }
    out.state = Read::read;
    out.rows = std::move(*rows);
    return out;
}

// The incoming value unless it is empty.
bool take(std::string& stored, const std::string& incoming) {
    // Returns true only on a real change, which is what the merge's updated count rests on.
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
        // Trimmed before the test for an empty MARK, so a MARK of blanks alone is dropped too, and
        // " 400 " and "400" meet as one key.
        StructuredRow clean{std::string(trim_ws(row.mark)),
                            {std::string(trim_ws(row.entry.form)), std::string(trim_ws(row.entry.pdf)),
                             std::string(trim_ws(row.entry.lines))}};
        if (!clean.mark.empty()) fresh.push_back(std::move(clean));
    }
    if (fresh.empty()) return result;

    // Comes before the lock, whose file lies in this same folder.
    if (auto error = make_merge_folder(client_folder)) {
        result.error = std::move(*error);
        return result;
    }
    const auto path = structured_index_path(client_folder);
    std::filesystem::path lock_path = path;
    lock_path += ".lock";
    // Stays in scope until the return, so the read, the merge and the write all happen under it.
    // Reading before taking it could lose rows another merge writes in between.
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
    // Empty for a missing or undecodable file, so every MARK then counts as added at its first
    // appearance.
    StructuredIndex& rows = existing.rows;
    for (auto& row : fresh) {
        // A MARK that comes twice in one call is inserted first and then merged with itself: with
        // a new form in the second row it counts once as added and once as updated.
        auto [it, inserted] = rows.try_emplace(row.mark, row.entry);
        if (inserted) {
            ++result.added;
            continue;
        }
        StructuredEntry& stored = it->second;
        bool changed = take(stored.form, row.entry.form);
        // take stands before `||` on purpose: the other way round, an earlier change would
        // short-circuit it and the value would not be stored.
        changed = take(stored.pdf, row.entry.pdf) || changed;
        changed = take(stored.lines, row.entry.lines) || changed;
        if (changed) ++result.updated;
    }
    // Written even when nothing changed. If the write fails, the counts stay in the result beside
    // the error.
    if (auto written = write_file_atomic(path, format_structured_index(rows)); !written)
        result.error = written.error();
    return result;
}

}  // namespace kivotos::index
