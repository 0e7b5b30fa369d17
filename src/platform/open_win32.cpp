// Opening a file, folder or link with the shell's handler.
// windows.h first: the other Windows headers depend on it.
#include "platform/wide_win32.hpp"
// clang-format off
#include <objbase.h>
#include <shellapi.h>
// clang-format on

#include "platform/platform.hpp"

namespace kivotos::platform {

bool open_with_default_handler(std::string_view path_or_url) {
    if (path_or_url.empty()) return false;
    // Some shell handlers are COM objects; a thread that already has COM set up in
    // another mode (the window's) keeps it.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    std::wstring target = detail::widen(path_or_url);
    auto rc = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (SUCCEEDED(com)) CoUninitialize();
    return rc > 32;
}

}  // namespace kivotos::platform
