#pragma once
// JSON text in the form of state.json: 2-blank indent, non-ASCII characters written as
// themselves, member order kept, no line end after the closing brace.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.hpp"

namespace kivotos {

using OrderedJson = nlohmann::ordered_json;

// Invalid UTF-8 inside strings is written as U+FFFD rather than failing the save.
std::string dump_ordered_json(const OrderedJson& value);

// Parses JSON text (a leading byte-order mark is skipped); the error text on failure.
Result<OrderedJson> parse_ordered_json(std::string_view text);

}  // namespace kivotos
