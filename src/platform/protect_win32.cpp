// Per-user protection of a secret with DPAPI: "dpapi:" + Base64 of the protected blob.
// windows.h first: the other Windows headers depend on it.
#include "platform/wide_win32.hpp"
// clang-format off
#include <wincrypt.h>
// clang-format on

#include "platform/base64.hpp"
#include "platform/platform.hpp"

namespace kivotos::platform {
namespace {

// Turns text into a printable string that DPAPI ties to the current Windows account, and back
// again. Both directions wrap the input bytes with blob_of, copy the result out of the buffer
// DPAPI allocated, then free that buffer.
constexpr std::string_view PREFIX = "dpapi:";

// The blob borrows the bytes, so they must outlive the call that uses it; the const_cast only
// satisfies the field's type.
DATA_BLOB blob_of(std::string_view bytes) {
    DATA_BLOB b;
    b.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()));
    b.cbData = static_cast<DWORD>(bytes.size());
    return b;
}

}  // namespace

std::optional<std::string> protect_text(std::string_view plain) {
    DATA_BLOB in = blob_of(plain), out{};
    // No extra entropy is passed, and unprotecting must match that; with UI forbidden, a needed
    // prompt becomes a failure.
    if (!CryptProtectData(&in, L"Kivotos", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    std::string sealed(reinterpret_cast<const char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return std::string(PREFIX) + base64_encode(sealed);
}

std::optional<std::string> unprotect_text(std::string_view protected_text) {
    if (!protected_text.starts_with(PREFIX)) return std::nullopt;
    auto sealed = base64_decode(protected_text.substr(PREFIX.size()));
    if (!sealed || sealed->empty()) return std::nullopt;
    DATA_BLOB in = blob_of(*sealed), out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    std::string plain(reinterpret_cast<const char*>(out.pbData), out.cbData);
    // The decrypted bytes are wiped before the memory returns to the heap.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return plain;
}

}  // namespace kivotos::platform
