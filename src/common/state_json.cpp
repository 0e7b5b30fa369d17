#include "common/state_json.hpp"

#include "common/csv.hpp"

namespace kivotos {

std::string dump_ordered_json(const OrderedJson& value) {
    return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<OrderedJson> parse_ordered_json(std::string_view text) {
    if (text.starts_with(UTF8_BOM)) text.remove_prefix(UTF8_BOM.size());
    try {
        return OrderedJson::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        return Result<OrderedJson>::failure(e.what());
    }
}

}  // namespace kivotos
