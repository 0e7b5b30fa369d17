#include "mydata/xml_fields.hpp"

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

#include "common/strings.hpp"

namespace kivotos::mydata {

namespace {

// The part after the last ':' or '}' of a name, found in one scan.
std::string_view local_part(const char* name) {
    const char* local = name;
    const char* p = name;
    for (; *p; ++p)
        if (*p == ':' || *p == '}') local = p + 1;
    return std::string_view(local, static_cast<std::size_t>(p - local));
}

// `lower_name` is in lower case already; an empty name matches nothing.
bool equals_lower(std::string_view local, std::string_view lower_name) {
    return !local.empty() && iequals_ascii(local, lower_name);
}

// A name that local_part could ever give: not empty, no prefix separator.
bool plain_local(std::string_view lower_name) {
    for (char c : lower_name)
        if (c == ':' || c == '}') return false;
    return !lower_name.empty();
}

// Per-query bookkeeping of one walk, on the stack for the usual handful of names.
template <typename T>
class SmallArray {
public:
    explicit SmallArray(std::size_t n)
        : data_(n <= INLINE ? inline_ : (heap_ = std::make_unique<T[]>(n)).get()) {
        for (std::size_t i = 0; i < n; ++i) data_[i] = T{};
    }
    T& operator[](std::size_t i) { return data_[i]; }

private:
    static constexpr std::size_t INLINE = 32;
    T inline_[INLINE];
    std::unique_ptr<T[]> heap_;
    T* data_;
};

// Looks for every query in one walk; pugixml's own traversal loop keeps the cost per
// visited node to one call. A node's name is compared only with the open queries that
// end in the same letter (a bit mask per last letter), from its end, and found nodes
// are noted in flags, because every accessor of a node is a call into the library.
struct FieldWalker : pugi::xml_tree_walker {
    struct State {
        bool done = false;      // found, or can no longer be found
        bool is_scope = false;  // another query looks inside this one's element
        bool scope_open = false;
        int depth = INT_MIN;  // where this query's element was found
        int bucket = -1;      // the bit mask holding this query, if any
    };
    static constexpr std::size_t MASKED = 64;  // queries beyond these are compared one by one
    static constexpr std::size_t BUCKETS = 32;

    const FieldQuery* queries;
    std::size_t count;
    pugi::xml_node* found;
    SmallArray<State> state;
    std::size_t missing;
    std::size_t open_scopes = 0;
    std::uint64_t open_by_last[BUCKETS] = {};

    FieldWalker(const FieldQuery* q, std::size_t n, pugi::xml_node* out)
        : queries(q), count(n), found(out), state(n), missing(n) {
        for (std::size_t i = 0; i < n; ++i) {
            found[i] = pugi::xml_node();
            if (q[i].within >= 0 && static_cast<std::size_t>(q[i].within) < i)
                state[q[i].within].is_scope = true;
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (!plain_local(q[i].lower_name))
                settle(i);  // no element name has such a local part
            else if (i < MASKED)
                open_by_last[state[i].bucket = bucket(q[i].lower_name.back())] |= std::uint64_t{1} << i;
        }
    }

    // Upper and lower case of a letter share a bucket.
    static int bucket(char last) { return static_cast<unsigned char>(last) % BUCKETS; }

    void settle(std::size_t i) {
        state[i].done = true;
        if (state[i].bucket >= 0) open_by_last[state[i].bucket] &= ~(std::uint64_t{1} << i);
        --missing;
    }

    // A scope whose element has been left: what was not found inside it never will be.
    void close_scopes(int now) {
        for (std::size_t j = 0; j < count && open_scopes > 0; ++j) {
            if (!state[j].scope_open || now > state[j].depth) continue;
            state[j].scope_open = false;
            --open_scopes;
            for (std::size_t i = j + 1; i < count; ++i)
                if (queries[i].within == static_cast<int>(j) && !state[i].done) settle(i);
        }
    }

    // Takes the node for query i when its name and scope fit. False once every query is
    // settled.
    bool match(std::size_t i, pugi::xml_node node, const char* name, std::size_t length, int& is_element,
               bool at_root) {
        if (!local_name_is(name, length, queries[i].lower_name)) return true;
        const int within = queries[i].within;
        if (within >= 0 && (static_cast<std::size_t>(within) >= i || !state[within].scope_open)) return true;
        if (is_element < 0) is_element = node.type() == pugi::node_element;
        if (!is_element) return true;
        found[i] = node;
        if (state[i].is_scope) {
            state[i].scope_open = true;
            state[i].depth = at_root ? -1 : depth();
            ++open_scopes;
        }
        settle(i);
        return missing > 0;
    }

    // False once every query is settled.
    bool check(pugi::xml_node node, bool at_root) {
        const char* name = node.name();
        if (!*name) return true;  // text nodes
        if (open_scopes > 0) {
            close_scopes(at_root ? -1 : depth());
            if (missing == 0) return false;
        }
        const std::size_t length = std::strlen(name);
        int is_element = -1;  // unknown until a name matches
        // Ascending query order, so a scope is opened before the queries inside it look.
        for (std::uint64_t open = open_by_last[bucket(name[length - 1])]; open != 0; open &= open - 1)
            if (!match(static_cast<std::size_t>(std::countr_zero(open)), node, name, length, is_element,
                       at_root))
                return false;
        for (std::size_t i = MASKED; i < count; ++i)
            if (!state[i].done && !match(i, node, name, length, is_element, at_root)) return false;
        return true;
    }

    bool for_each(pugi::xml_node& node) override { return check(node, false); }
};

}  // namespace

std::string_view local_tag(pugi::xml_node element) {
    return local_part(element.name());
}

pugi::xml_node find_field(pugi::xml_node element, std::string_view lower_name) {
    pugi::xml_node found;
    find_fields(element, &lower_name, 1, &found);
    return found;
}

void find_fields(pugi::xml_node element, const std::string_view* lower_names, std::size_t count,
                 pugi::xml_node* found) {
    SmallArray<FieldQuery> queries(count);
    for (std::size_t i = 0; i < count; ++i) queries[i].lower_name = lower_names[i];
    find_fields_within(element, &queries[0], count, found);
}

void find_fields_within(pugi::xml_node element, const FieldQuery* queries, std::size_t count,
                        pugi::xml_node* found) {
    if (count == 0) return;
    FieldWalker walker(queries, count, found);
    if (!element || walker.missing == 0) return;
    // The element itself comes first in document order (depth -1; its children are at 0).
    if (walker.check(element, true)) element.traverse(walker);
}

bool local_name_is(const char* name, std::string_view lower_name) {
    return equals_lower(local_part(name), lower_name);
}

std::string field_text(pugi::xml_node element) {
    if (!element) return {};
    return trim(element.child_value());
}

}  // namespace kivotos::mydata
