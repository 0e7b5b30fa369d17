#pragma once
// The one rule by which a fresh read of a document updates its stored row, shared by
// the general merge and the merge into a sorted file.
#include "invoice_index/index.hpp"

namespace kivotos::index {

// Copies every non-empty value of `fresh` that differs into `stored`; true when one did.
// An empty value never clears a stored one: a poorer later read keeps what an earlier
// one recorded.
inline bool update_row(IndexRow& stored, const IndexRow& fresh) {
    bool changed = false;
    for (std::size_t c = 0; c < COLUMN_COUNT; ++c) {
        const std::string& value = fresh.field(c);
        if (!value.empty() && value != stored.field(c)) {
            stored.field(c) = value;
            changed = true;
        }
    }
    return changed;
}

}  // namespace kivotos::index
