#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net/cooldown.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto cache = kivotos::net::parse_cooldown_text(text);
    if (!cache.is_object()) __builtin_trap();
    for (const auto& [key, value] : cache.items())
        if (value.is_string()) kivotos::net::comparable_local_datetime(value.get_ref<const std::string&>());
    kivotos::net::live_members(cache, "2025-01-01T00:00:00");
    kivotos::net::comparable_local_datetime(text);
    return 0;
}
