#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "download_invoices/pdf/safe_url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string redacted = kivotos::pdf::safe_err(text);
    kivotos::pdf::safe_url(text);
    // Redacting twice changes nothing more.
    if (kivotos::pdf::safe_err(redacted) != redacted) __builtin_trap();
    return 0;
}
