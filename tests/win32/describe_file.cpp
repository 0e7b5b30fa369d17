// What Windows itself reads of an executable and a shortcut, for the package checks
// (make windows-check): the version resource as Explorer's Properties show it, the
// manifest Windows runs the program by, and a shortcut's target.
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "win32_helpers.hpp"

namespace kivotos::test_win32 {

using platform::detail::narrow;
using platform::detail::widen;

namespace {

void put_line(const std::string& name, const std::string& value) {
    const std::string line = name + "=" + value + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
}

}  // namespace

int describe_executable(const std::string& utf8_path) {
    const std::wstring path = widen(utf8_path);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return 1;
    std::vector<char> info(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, info.data())) return 1;

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed)
        put_line("FixedFileVersion", std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                         std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                         std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                                         std::to_string(LOWORD(fixed->dwFileVersionLS)));
    // The texts of the first translation, as Explorer picks them.
    struct Translation {
        WORD language, code_page;
    }* translations = nullptr;
    if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                        &length) ||
        length < sizeof(Translation))
        return 1;
    wchar_t block[64];
    swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translations[0].language, translations[0].code_page);
    for (const wchar_t* name : {L"ProductName", L"FileDescription", L"FileVersion", L"ProductVersion",
                                L"CompanyName", L"LegalCopyright", L"OriginalFilename"}) {
        wchar_t* value = nullptr;
        if (VerQueryValueW(info.data(), (std::wstring(block) + name).c_str(),
                           reinterpret_cast<void**>(&value), &length) &&
            value)
            put_line(narrow(name), narrow(std::wstring_view(value, wcsnlen(value, length))));
    }

    // The manifest, as the loader finds it: resource 1 of type RT_MANIFEST.
    HMODULE image =
        LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!image) return 1;
    HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    HGLOBAL loaded = found ? LoadResource(image, found) : nullptr;
    const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    if (bytes) {
        std::fputs("manifest:\n", stdout);
        std::fwrite(bytes, 1, SizeofResource(image, found), stdout);
    }
    FreeLibrary(image);
    return bytes ? 0 : 1;
}

int describe_shortcut(const std::string& utf8_path) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    int status = 1;
    IShellLinkW* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            wchar_t target[MAX_PATH * 4] = {};
            wchar_t folder[MAX_PATH * 4] = {};
            // The target as the shell follows it: the item list, which holds the names in
            // UTF-16 (Wine's GetPath answers from the link's ANSI copy of the path).
            PIDLIST_ABSOLUTE items = nullptr;
            if (SUCCEEDED(file->Load(widen(utf8_path).c_str(), STGM_READ)) &&
                SUCCEEDED(link->GetIDList(&items)) && items && SHGetPathFromIDListW(items, target) &&
                SUCCEEDED(link->GetWorkingDirectory(folder, MAX_PATH * 4))) {
                put_line("Target", narrow(target));
                put_line("WorkingDirectory", narrow(folder));
                status = 0;
            }
            if (items) CoTaskMemFree(items);
            file->Release();
        }
        link->Release();
    }
    CoUninitialize();
    return status;
}

}  // namespace kivotos::test_win32
