// A merge writes a few hundred rows into an index of up to a hundred thousand. Holding
// every row as a record, sorting them all and building the whole new file in memory
// costs far more than reading the file twice: the first reading finds the stored rows
// the incoming ones touch, the second copies the file through, rows replaced or put
// in their place as it goes.
#include "invoice_index/merge_sorted.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "common/atomic_file.hpp"
#include "invoice_index/index_file.hpp"
#include "invoice_index/index_read.hpp"
#include "platform/platform.hpp"
#include "platform/synced_file.hpp"

namespace kivotos::index {
namespace {

constexpr std::size_t MARK = 0, KIND = 1, DATE = 2;
constexpr std::size_t WRITE_PIECE = 256 * 1024;

// The file's order: (date, kind, MARK) as text.
int compare_order(const RowFields& a, const RowFields& b) {
    if (int c = a[DATE].compare(b[DATE])) return c;
    if (int c = a[KIND].compare(b[KIND])) return c;
    return a[MARK].compare(b[MARK]);
}

std::uint64_t key_hash(std::string_view mark, std::string_view kind) {
    const std::hash<std::string_view> hash;
    return hash(mark) * 0x9E3779B97F4A7C15ULL ^ hash(kind);
}

std::string key_of(const IndexRow& row) {
    std::string key;
    key.reserve(row.mark.size() + row.kind.size() + 1);
    key += row.mark;
    key += '\x1f';
    key += row.kind;
    return key;
}

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
struct TextEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};

// A row whose key comes in: where it stood in the file (none for a new one), its date
// there, and what the merge makes of it.
struct Touched {
    std::optional<std::size_t> ordinal;
    std::string stored_date;
    IndexRow row;
};

}  // namespace

std::optional<MergeResult> merge_into_sorted_file(const std::filesystem::path& path,
                                                  const std::vector<IndexRow>& fresh) {
    std::unordered_map<std::string, std::vector<std::size_t>, TextHash, TextEqual> incoming_by_mark;
    for (std::size_t i = 0; i < fresh.size(); ++i) incoming_by_mark[fresh[i].mark].push_back(i);

    // First reading: the form of the file, and the stored rows that incoming ones touch.
    std::vector<Touched> touched;
    std::vector<std::uint64_t> keys;
    std::string last_date, last_kind, last_mark;
    std::size_t count = 0;
    bool in_order = true;
    const FileState state = read_index_file(path, [&](const RowFields& row) {
        if (!in_order) return;
        if (count > 0 && compare_order({last_mark, last_kind, last_date}, row) >= 0) {
            in_order = false;
            return;
        }
        last_date.assign(row[DATE]);
        last_kind.assign(row[KIND]);
        last_mark.assign(row[MARK]);
        keys.push_back(key_hash(row[MARK], row[KIND]));
        if (auto it = incoming_by_mark.find(row[MARK]); it != incoming_by_mark.end()) {
            for (std::size_t i : it->second) {
                if (fresh[i].kind != row[KIND]) continue;
                Touched& t = touched.emplace_back();
                t.ordinal = count;
                t.stored_date.assign(row[DATE]);
                for (std::size_t c = 0; c < COLUMN_COUNT; ++c) t.row.field(c).assign(row[c]);
                break;
            }
        }
        ++count;
    });
    if (state != FileState::read || !in_order) return std::nullopt;
    // Two rows of one key (or a rare collision of their hashes): the general way.
    std::sort(keys.begin(), keys.end());
    if (std::adjacent_find(keys.begin(), keys.end()) != keys.end()) return std::nullopt;
    keys = {};

    // The incoming rows in order, each against what the stored row or an earlier
    // incoming row of its key left; an empty value never clears a stored one.
    MergeResult result;
    std::unordered_map<std::string, std::size_t> touched_by_key;
    for (std::size_t i = 0; i < touched.size(); ++i) touched_by_key.emplace(key_of(touched[i].row), i);
    for (const IndexRow& row : fresh) {
        auto [it, inserted] = touched_by_key.try_emplace(key_of(row), touched.size());
        if (inserted) {
            touched.push_back({std::nullopt, {}, row});
            ++result.added;
            continue;
        }
        IndexRow& merged = touched[it->second].row;
        bool changed = false;
        for (std::size_t c = 0; c < COLUMN_COUNT; ++c) {
            const std::string& value = row.field(c);
            if (!value.empty() && value != merged.field(c)) {
                merged.field(c) = value;
                changed = true;
            }
        }
        if (changed) ++result.updated;
    }

    // A stored row keeps its place unless its date changed; new and moved rows are
    // put in their places during the copy.
    std::vector<std::pair<std::size_t, const IndexRow*>> replaced;  // null: moved away
    std::vector<RowFields> placed;
    for (const Touched& t : touched) {
        if (t.ordinal && t.row.date == t.stored_date) {
            replaced.emplace_back(*t.ordinal, &t.row);
        } else {
            if (t.ordinal) replaced.emplace_back(*t.ordinal, nullptr);
            placed.push_back(fields_of(t.row));
        }
    }
    std::sort(replaced.begin(), replaced.end());
    std::sort(placed.begin(), placed.end(),
              [](const RowFields& a, const RowFields& b) { return compare_order(a, b) < 0; });

    // Second reading, copied through into the work file.
    const auto tmp = atomic_temp_path(path);
    std::error_code ec;
    std::optional<platform::SyncedFileWriter> writer(std::in_place, tmp);
    platform::SyncedFileWriter& out = *writer;
    // Closed before the work file is removed: Windows removes no open file.
    auto drop_work_file = [&]() {
        writer.reset();
        std::filesystem::remove(tmp, ec);
    };
    std::string piece;
    piece.reserve(WRITE_PIECE * 2);
    append_header(piece);
    auto written = [&]() {
        if (piece.size() < WRITE_PIECE) return;
        out.write(piece);
        piece.clear();
    };
    std::size_t next_place = 0;
    auto place_before = [&](const RowFields* row) {  // null: all that are left
        while (next_place < placed.size() &&
               (row == nullptr || compare_order(placed[next_place], *row) < 0)) {
            append_record(piece, placed[next_place++]);
            written();
        }
    };
    std::size_t ordinal = 0, next_replaced = 0;
    const FileState again = out.ok() ? read_index_file(path, [&](const RowFields& row) {
        const std::size_t at = ordinal++;
        if (at >= count || !out.ok()) return;
        RowFields merged;
        const RowFields* fields = &row;
        if (next_replaced < replaced.size() && replaced[next_replaced].first == at) {
            const IndexRow* with = replaced[next_replaced++].second;
            if (with == nullptr) return;
            merged = fields_of(*with);
            fields = &merged;
        }
        place_before(fields);
        append_record(piece, *fields);
        written();
    })
                                     : FileState::read;
    if (out.ok() && (again != FileState::read || ordinal != count)) {
        drop_work_file();  // the file changed under us: the general way reads it again
        return std::nullopt;
    }
    place_before(nullptr);
    if (!out.ok() || !out.write(piece) || !out.finish()) {
        result.error = out.error().empty() ? "cannot write " + platform::from_path(tmp) : out.error();
        drop_work_file();
        return result;
    }
    // Replacing in one step keeps readers (and a crash) from ever seeing half a file.
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        result.error = ec.message();
        std::error_code ignored;
        std::filesystem::remove(tmp, ignored);
    }
    return result;
}

}  // namespace kivotos::index
