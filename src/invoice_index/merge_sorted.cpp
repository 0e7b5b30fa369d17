// A merge writes a few hundred rows into an index of up to a hundred thousand. Holding
// every row as a record, sorting them all and building the whole new file in memory
// costs far more than reading the file and copying it: one reading finds the stored
// rows the incoming ones touch and the places where new rows go, then the file's bytes
// are copied into the new one with those rows replaced, taken out or put in.
#include "invoice_index/merge_sorted.hpp"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "common/atomic_file.hpp"
#include "invoice_index/index_file.hpp"
#include "invoice_index/index_read.hpp"
#include "invoice_index/row_update.hpp"
#include "platform/platform.hpp"
#include "platform/synced_file.hpp"

namespace kivotos::index {
namespace {

constexpr std::size_t MARK = 0, KIND = 1, DATE = 2;
constexpr std::size_t COPY_PIECE = 256 * 1024;

// The file's order: (date, kind, MARK) as text.
int compare_order(std::string_view date_a, std::string_view kind_a, std::string_view mark_a,
                  std::string_view date_b, std::string_view kind_b, std::string_view mark_b) {
    if (int c = date_a.compare(date_b)) return c;
    if (int c = kind_a.compare(kind_b)) return c;
    return mark_a.compare(mark_b);
}

std::uint64_t key_hash(std::string_view mark, std::string_view kind) {
    const std::hash<std::string_view> hash;
    return hash(mark) * 0x9E3779B97F4A7C15ULL ^ hash(kind);
}

std::string key_of(std::string_view mark, std::string_view kind) {
    std::string key;
    key.reserve(mark.size() + kind.size() + 1);
    key.append(mark).append(1, '\x1f').append(kind);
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

// An incoming key: the place its row takes in the file order if it is put in (its date
// is the last non-empty incoming one, which a merge always ends with), and the offset
// of the first stored row that comes after that place.
struct Landing {
    std::string date, kind, mark;
    std::uint64_t offset = 0;
};

// A row whose key comes in: its stored record (none for a new one) and what the merge
// makes of it.
struct Touched {
    bool stored = false;
    std::uint64_t offset = 0, size = 0;
    std::string stored_date;
    IndexRow row;
};

// One change to the copied bytes: [begin, end) replaced by `bytes`.
struct Edit {
    std::uint64_t begin = 0, end = 0;
    const IndexRow* row = nullptr;  // the row written there (none: taken out)
};

// Where each incoming key would land, and the incoming rows by MARK.
struct Plan {
    std::unordered_map<std::string, std::vector<std::size_t>, TextHash, TextEqual> incoming_by_mark;
    std::unordered_map<std::string, std::size_t> landing_of_key;
    std::vector<Landing> landings;
    std::vector<std::size_t> landing_order;  // landings in file order
};

// What the reading found: the stored rows that incoming ones touch, and where the rows end.
struct StoredRows {
    std::vector<Touched> touched;
    std::uint64_t text_end = 0;
};

Plan plan_landings(const std::vector<IndexRow>& fresh) {
    Plan plan;
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        const IndexRow& row = fresh[i];
        plan.incoming_by_mark[row.mark].push_back(i);
        auto [it, inserted] =
            plan.landing_of_key.try_emplace(key_of(row.mark, row.kind), plan.landings.size());
        if (inserted) plan.landings.push_back({row.date, row.kind, row.mark, 0});
        if (!row.date.empty()) plan.landings[it->second].date = row.date;
    }
    plan.landing_order.resize(plan.landings.size());
    for (std::size_t i = 0; i < plan.landing_order.size(); ++i) plan.landing_order[i] = i;
    std::sort(plan.landing_order.begin(), plan.landing_order.end(), [&](std::size_t a, std::size_t b) {
        const Landing& x = plan.landings[a];
        const Landing& y = plan.landings[b];
        return compare_order(x.date, x.kind, x.mark, y.date, y.kind, y.mark) < 0;
    });
    return plan;
}

// The reading: the file's form, the stored rows that incoming ones touch, and where
// each incoming key would land (written into `plan`). Nothing when the file is not as
// a merge writes it.
std::optional<StoredRows> read_stored_rows(const std::filesystem::path& path,
                                           const std::vector<IndexRow>& fresh, Plan& plan) {
    StoredRows stored;
    std::vector<std::uint64_t> keys;
    std::string last_date, last_kind, last_mark;
    std::size_t count = 0, next_landing = 0;
    bool in_order = true, canonical = false;
    const IndexFileRead read = read_index_records(
        path,
        [&](const RowFields& row, const RecordSpan& span) {
            if (!in_order || !span.canonical) return;
            if (count > 0 &&
                compare_order(last_date, last_kind, last_mark, row[DATE], row[KIND], row[MARK]) >= 0) {
                in_order = false;
                return;
            }
            ++count;
            last_date.assign(row[DATE]);
            last_kind.assign(row[KIND]);
            last_mark.assign(row[MARK]);
            stored.text_end = span.offset + span.size;
            keys.push_back(key_hash(row[MARK], row[KIND]));
            while (next_landing < plan.landing_order.size()) {
                Landing& l = plan.landings[plan.landing_order[next_landing]];
                if (compare_order(l.date, l.kind, l.mark, row[DATE], row[KIND], row[MARK]) >= 0) break;
                l.offset = span.offset;
                ++next_landing;
            }
            if (auto it = plan.incoming_by_mark.find(row[MARK]); it != plan.incoming_by_mark.end()) {
                for (std::size_t i : it->second) {
                    if (fresh[i].kind != row[KIND]) continue;
                    Touched& t = stored.touched.emplace_back();
                    t.stored = true;
                    t.offset = span.offset;
                    t.size = span.size;
                    t.stored_date.assign(row[DATE]);
                    for (std::size_t c = 0; c < COLUMN_COUNT; ++c) t.row.field(c).assign(row[c]);
                    break;
                }
            }
        },
        &canonical);
    // Anything but a file as a merge writes it takes the general way.
    if (read.state != FileState::read || !in_order || !canonical) return std::nullopt;
    if (count == 0) return std::nullopt;  // nothing stored: nothing to copy
    for (; next_landing < plan.landing_order.size(); ++next_landing)
        plan.landings[plan.landing_order[next_landing]].offset = stored.text_end;
    // Two rows of one key (or a rare collision of their hashes): the general way.
    std::sort(keys.begin(), keys.end());
    if (std::adjacent_find(keys.begin(), keys.end()) != keys.end()) return std::nullopt;
    return stored;
}

// The incoming rows in order, each against what the stored row or an earlier incoming
// row of its key left (an empty value never clears a stored one); then the changes to
// the copied bytes, in file order. Nothing when a row would not land where it belongs.
std::optional<std::vector<Edit>> resolve_edits(const std::vector<IndexRow>& fresh, const Plan& plan,
                                               std::vector<Touched>& touched, MergeResult& result) {
    std::unordered_map<std::string, std::size_t> touched_by_key;
    for (std::size_t i = 0; i < touched.size(); ++i)
        touched_by_key.emplace(key_of(touched[i].row.mark, touched[i].row.kind), i);
    for (const IndexRow& row : fresh) {
        auto [it, inserted] = touched_by_key.try_emplace(key_of(row.mark, row.kind), touched.size());
        if (inserted) {
            touched.push_back({false, 0, 0, {}, row});
            ++result.added;
            continue;
        }
        if (update_row(touched[it->second].row, row)) ++result.updated;
    }

    // A stored row is rewritten in its place unless its date changed; new and moved
    // rows are put in where they land, several at one place in file order.
    std::vector<Edit> edits;
    for (const Touched& t : touched) {
        if (t.stored && t.row.date == t.stored_date) {
            edits.push_back({t.offset, t.offset + t.size, &t.row});
            continue;
        }
        if (t.stored) edits.push_back({t.offset, t.offset + t.size, nullptr});
        const Landing& l = plan.landings[plan.landing_of_key.at(key_of(t.row.mark, t.row.kind))];
        if (l.date != t.row.date) return std::nullopt;  // cannot be: a merge ends with the last date
        edits.push_back({l.offset, l.offset, &t.row});
    }
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
        if (a.begin != b.begin) return a.begin < b.begin;
        if ((a.end > a.begin) != (b.end > b.begin)) return a.end == a.begin;  // put in before the row there
        if (a.row == nullptr || b.row == nullptr) return false;
        return compare_order(a.row->date, a.row->kind, a.row->mark, b.row->date, b.row->kind, b.row->mark) <
               0;
    });
    return edits;
}

// The copy: the file's bytes up to `text_end` into a work file, with the edits applied,
// then the work file in the index's place. Nothing when the file changed since it was
// read; an error in `result` when the copy cannot be written or put in place.
std::optional<MergeResult> splice_copy(const std::filesystem::path& path, const std::vector<Edit>& edits,
                                       std::uint64_t text_end, MergeResult result) {
    const auto tmp = atomic_temp_path(path);
    std::error_code ec;
    std::optional<platform::SyncedFileWriter> writer(std::in_place, tmp);
    platform::SyncedFileWriter& out = *writer;
    // Closed before the work file is removed: Windows removes no open file.
    auto drop_work_file = [&]() {
        writer.reset();
        std::filesystem::remove(tmp, ec);
    };
    std::ifstream in(path, std::ios::binary);
    std::string pending, piece(COPY_PIECE, '\0');
    pending.reserve(COPY_PIECE * 2);
    std::uint64_t at = 0;
    bool same_file = static_cast<bool>(in);
    auto flush = [&](bool all) {
        if (pending.size() >= COPY_PIECE || (all && !pending.empty())) {
            out.write(pending);
            pending.clear();
        }
    };
    auto copy_to = [&](std::uint64_t target) {
        while (same_file && out.ok() && at < target) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(COPY_PIECE, target - at));
            in.read(piece.data(), static_cast<std::streamsize>(n));
            if (static_cast<std::size_t>(in.gcount()) != n) same_file = false;
            pending.append(piece.data(), n);
            at += n;
            flush(false);
        }
    };
    for (const Edit& edit : edits) {
        copy_to(edit.begin);
        if (edit.row) append_record(pending, fields_of(*edit.row));
        if (edit.end > at) {
            in.seekg(static_cast<std::streamoff>(edit.end));
            at = edit.end;
        }
    }
    copy_to(text_end);
    // The file must not have changed since it was read (the lock keeps other merges out).
    same_file = same_file && in.peek() == std::char_traits<char>::eof();
    if (out.ok() && !same_file) {
        drop_work_file();
        return std::nullopt;
    }
    flush(true);
    if (!out.ok() || !out.finish()) {
        result.error = out.error().empty() ? "cannot write " + platform::from_path(tmp) : out.error();
        drop_work_file();
        return result;
    }
    writer.reset();
    in.close();
    // Replacing in one step keeps readers (and a crash) from ever seeing half a file.
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        result.error = platform::system_error_text(ec);
        std::error_code ignored;
        std::filesystem::remove(tmp, ignored);
    }
    return result;
}

}  // namespace

std::optional<MergeResult> merge_into_sorted_file(const std::filesystem::path& path,
                                                  const std::vector<IndexRow>& fresh) {
    Plan plan = plan_landings(fresh);
    auto stored = read_stored_rows(path, fresh, plan);
    if (!stored) return std::nullopt;
    MergeResult result;
    const auto edits = resolve_edits(fresh, plan, stored->touched, result);
    if (!edits) return std::nullopt;
    return splice_copy(path, *edits, stored->text_end, std::move(result));
}

}  // namespace kivotos::index
