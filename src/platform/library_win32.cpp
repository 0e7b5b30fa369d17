// Libraries opened at run time on Windows.
#include "platform/wide_win32.hpp"

#include "platform/platform.hpp"

namespace kivotos::platform {

std::optional<LibraryHandle> open_library(const std::filesystem::path& file, std::string* error) {
    // Never the current folder (DLL planting): a full path loads that file and takes its
    // dependencies from its own folder; a bare name is searched in the executable's
    // folder and the system's.
    const DWORD search = file.is_absolute()
                             ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS
                             : LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    HMODULE module = LoadLibraryExW(file.c_str(), nullptr, search);
    if (!module) {
        if (error) *error = detail::error_text(GetLastError()) + ": " + detail::narrow(file.native());
        return std::nullopt;
    }
    return static_cast<LibraryHandle>(module);
}

void* library_symbol(LibraryHandle library, const char* name) {
    if (!library) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

std::filesystem::path module_file(std::string_view name) {
    return executable_dir() / (detail::widen(name) + L".dll");
}

}  // namespace kivotos::platform
