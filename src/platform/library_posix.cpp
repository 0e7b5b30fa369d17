// Libraries opened at run time on Linux.
#include <dlfcn.h>

#include "platform/platform.hpp"

namespace kivotos::platform {

std::optional<LibraryHandle> open_library(const std::filesystem::path& file, std::string* error) {
    // RTLD_LOCAL: the library's symbols serve only the look-ups made through it, so a
    // module's own copies of our code never bind to the executable's or the reverse.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (error) {
            const char* why = dlerror();
            *error = why ? why : ("cannot open " + file.string());
        }
        return std::nullopt;
    }
    return handle;
}

void* library_symbol(LibraryHandle library, const char* name) {
    return library ? dlsym(library, name) : nullptr;
}

std::filesystem::path module_file(std::string_view name) {
    return executable_dir() / (std::string(name) + ".so");
}

}  // namespace kivotos::platform
