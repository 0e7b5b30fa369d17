#pragma once
// The test `search` applies to one row, shared by the search over loaded rows and the
// search straight from the file.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "invoice_index/index_table.hpp"
#include "invoice_index/structured_index.hpp"

namespace kivotos::index {

class RowMatcher {
public:
    // With `structured`, the text is also looked for in the descriptions of the lines of
    // each row's structured form.
    explicit RowMatcher(const SearchFilter& filter, const StructuredIndex* structured = nullptr);
    RowMatcher(const RowMatcher&) = delete;  // the finder points into needle_
    RowMatcher& operator=(const RowMatcher&) = delete;
    // Whether the row passes every given filter.
    bool operator()(const RowFields& row);

private:
    // Transparent, so a name is looked up by its view without copying it.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    struct Equal {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const { return a == b; }
    };

    std::string afm_, needle_, kind_, from_, to_;
    // Folded Greek text repeats the needle's first byte every other byte, so a plain
    // find stops everywhere; this one skips ahead.
    std::optional<std::boyer_moore_horspool_searcher<std::string::const_iterator>> finder_;
    std::string haystack_;  // reused: one allocation for the whole scan
    const StructuredIndex* structured_ = nullptr;
    // Folded names: a client's suppliers come back row after row, and folding is the
    // costly part of a text search.
    std::unordered_map<std::string, std::string, Hash, Equal> folded_names_;
};

}  // namespace kivotos::index
