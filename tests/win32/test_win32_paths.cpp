#include <gtest/gtest.h>

#include <fstream>

#include "platform/platform.hpp"
#include "win32_helpers.hpp"

namespace kivotos::platform {
namespace {

using namespace test_win32;

std::wstring env(const wchar_t* name) {
    wchar_t buf[32768];
    DWORD n = GetEnvironmentVariableW(name, buf, 32768);
    return std::wstring(buf, n);
}

TEST(Folders, ExecutableDirHoldsThisExecutable) {
    EXPECT_TRUE(std::filesystem::equivalent(executable_dir() / self_path().filename(), self_path()));
    EXPECT_TRUE(executable_dir().is_absolute());
}

TEST(Folders, LocalAppDataAndTemp) {
    auto local = user_data_dir();
    EXPECT_TRUE(std::filesystem::is_directory(local)) << local;
    ASSERT_FALSE(env(L"LOCALAPPDATA").empty());
    EXPECT_TRUE(std::filesystem::equivalent(local, env(L"LOCALAPPDATA")));

    auto temp = temp_dir();
    EXPECT_TRUE(std::filesystem::is_directory(temp)) << temp;
    EXPECT_TRUE(temp.has_filename());  // no trailing separator
    EXPECT_TRUE(std::filesystem::equivalent(temp, env(L"TEMP")));
    TempFolder other;
    ScopedEnv tmp(L"TMP", other.path().c_str());
    EXPECT_TRUE(std::filesystem::equivalent(temp_dir(), other.path()));
}

TEST(Environment, ValuesComeAsUtf8) {
    // A user folder with a Greek name, as LOCALAPPDATA has it for such a user.
    {
        ScopedEnv greek(L"KIVOTOS_TEST_VALUE", L"C:\\Users\\Γιώργος\\AppData\\Local");
        EXPECT_EQ(environment_value("KIVOTOS_TEST_VALUE"), "C:\\Users\\Γιώργος\\AppData\\Local");
    }
    {
        ScopedEnv empty(L"KIVOTOS_TEST_VALUE", L"");
        EXPECT_EQ(environment_value("KIVOTOS_TEST_VALUE"), std::nullopt);
    }
    ScopedEnv unset(L"KIVOTOS_TEST_VALUE", nullptr);
    EXPECT_EQ(environment_value("KIVOTOS_TEST_VALUE"), std::nullopt);
}

TEST(Paths, GreekNamesReachTheDiskAndComeBack) {
    TempFolder dir;
    const std::string folder = "Πελάτης Α.Ε.";
    const std::string name = "ΕΥΡΕΤΗΡΙΟ.csv";
    auto path = to_path(from_path(dir.path()) + "\\" + folder + "\\" + name);
    std::filesystem::create_directories(path.parent_path());
    { std::ofstream(path) << "x"; }
    // Seen through the wide API, without std::filesystem in between.
    WIN32_FIND_DATAW found{};
    std::wstring pattern = dir.path().wstring() + L"\\Πελάτης Α.Ε.\\*.csv";
    HANDLE f = FindFirstFileW(pattern.c_str(), &found);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    FindClose(f);
    EXPECT_EQ(std::wstring(found.cFileName), L"ΕΥΡΕΤΗΡΙΟ.csv");
    std::vector<std::string> listed;
    for (auto& e : std::filesystem::directory_iterator(path.parent_path()))
        listed.push_back(from_path(e.path().filename()));
    EXPECT_EQ(listed, std::vector<std::string>{name});
}

class ProgramLookup : public ::testing::Test {
protected:
    TempFolder dir;
    std::filesystem::path make(const std::filesystem::path& rel) {
        auto p = dir.path() / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << "MZ";
        return p;
    }
};

TEST_F(ProgramLookup, FindsProgramsOnPath) {
    auto tool = make(L"bin\\kv-tool.exe");
    make(L"bin\\kv-cmd.cmd");
    std::filesystem::create_directories(dir.path() / L"bin" / L"kv-dir.exe");
    std::wstring path = L"C:\\nonexistent;\"" + (dir.path() / L"bin").wstring() + L"\"";
    ScopedEnv p(L"PATH", path.c_str());
    EXPECT_TRUE(find_on_path("kv-tool") && std::filesystem::equivalent(*find_on_path("kv-tool"), tool));
    EXPECT_TRUE(find_on_path("kv-tool.exe"));
    EXPECT_TRUE(find_on_path("kv-cmd.cmd"));
    EXPECT_EQ(find_on_path("kv-dir"), std::nullopt);
    EXPECT_EQ(find_on_path("kv-missing"), std::nullopt);
    EXPECT_TRUE(find_on_path(from_path(tool)));
}

TEST_F(ProgramLookup, EdgeFromInstallFoldersThenAppPaths) {
    auto x86 = dir.path() / L"pf86", pf = dir.path() / L"pf", local = dir.path() / L"local";
    ScopedEnv e1(L"ProgramFiles(x86)", x86.c_str());
    ScopedEnv e2(L"ProgramFiles", pf.c_str());
    ScopedEnv e3(L"LOCALAPPDATA", local.c_str());
    EXPECT_EQ(find_edge_executable(), std::nullopt);

    auto per_user = make(L"local\\Microsoft\\Edge\\Application\\msedge.exe");
    EXPECT_EQ(find_edge_executable(), per_user);
    auto machine = make(L"pf86\\Microsoft\\Edge\\Application\\msedge.exe");
    EXPECT_EQ(find_edge_executable(), machine);

    // The App Paths entry wins over the usual folders.
    auto registered = make(L"Edge Ελλάδα\\msedge.exe");
    const wchar_t* key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe";
    HKEY h;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    std::wstring value = L"\"" + registered.wstring() + L"\"";
    RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
    auto found = find_edge_executable();
    RegDeleteKeyW(HKEY_CURRENT_USER, key);
    EXPECT_EQ(found, registered);
    EXPECT_EQ(find_edge_executable(), machine);
}

TEST(OpenWithShell, RunsTheHandlerOfAFileInAGreekFolder) {
    TempFolder dir;
    auto folder = dir.path() / L"Φάκελος πελάτη";
    std::filesystem::create_directories(folder);
    auto marker = dir.path() / L"opened.txt";
    auto script = folder / L"open me.cmd";
    {
        std::ofstream out(script);
        out << "@echo opened> \"" << from_path(marker) << "\"\r\n";
    }
    ASSERT_TRUE(open_with_default_handler(from_path(script)));
    for (int i = 0; i < 400 && !std::filesystem::exists(marker); ++i) Sleep(50);
    EXPECT_TRUE(std::filesystem::exists(marker));
    // The marker is written before the handler (cmd.exe) ends, and cmd.exe holds the
    // script open until then: the folder is removed only once the handler has gone.
    for (Pid handler : child_processes_named(current_pid(), "cmd.exe"))
        EXPECT_TRUE(ended_within(static_cast<DWORD>(handler), 20000));
    EXPECT_FALSE(open_with_default_handler(from_path(dir.path() / L"missing.cmd")));
    EXPECT_FALSE(open_with_default_handler(""));
}

TEST(LocalAddress, TowardsHosts) {
    EXPECT_EQ(local_ipv4_towards("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(local_ipv4_towards("localhost"), "127.0.0.1");
    EXPECT_EQ(local_ipv4_towards("mydata.aade.localhost"), "127.0.0.1");
    EXPECT_EQ(local_ipv4_towards("no-such-host.invalid"), std::nullopt);
    EXPECT_EQ(local_ipv4_towards(""), std::nullopt);
}

}  // namespace
}  // namespace kivotos::platform
