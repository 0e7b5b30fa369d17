#pragma once
// JSON text in the form of state.json: 2-blank indent, non-ASCII characters written as
// themselves, member order kept, no line end after the closing brace.
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "common/result.hpp"

namespace kivotos {

using OrderedJson = nlohmann::ordered_json;

// Invalid UTF-8 inside strings is written as U+FFFD rather than failing the save.
std::string dump_ordered_json(const OrderedJson& value);

// The same text as dump_ordered_json for an object, made again only for the members
// that changed since the cache's last dump: a worker writes its whole state after
// every client, while only that client's members have changed.
class MemberTextCache {
public:
    std::string dump(const OrderedJson& value);

private:
    struct Member {
        OrderedJson value;  // as last dumped
        std::string text;   // its text at the indent of a member
    };
    std::unordered_map<std::string, Member> members_;
};

// Parses JSON text (a leading byte-order mark is skipped); the error text on failure.
Result<OrderedJson> parse_ordered_json(std::string_view text);

}  // namespace kivotos
