// The start at sign-in on Linux: the XDG autostart file, its Exec line read back by
// GLib's own launcher, and its removal.
#include <gtest/gtest.h>

#include "platform/helpers.hpp"
#include "platform/platform.hpp"
#include "platform/sign_in_start.hpp"

namespace kivotos::platform {
namespace {

using namespace test_platform;
namespace fs = std::filesystem;

void write_text(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

TEST(DesktopExec, QuotesEachArgumentAndEscapesTwice) {
    struct Case {
        std::string program;
        std::vector<std::string> arguments;
        std::string value;  // as it stands in the file
    } cases[] = {
        {"/opt/kivotos/kivotos", {"--minimized"}, R"("/opt/kivotos/kivotos" "--minimized")"},
        {"/home/u/Πελάτες μου/kivotos", {}, R"("/home/u/Πελάτες μου/kivotos")"},
        // Inside the quotes " ` $ \ take a backslash; then the string value doubles
        // every backslash: a literal backslash ends up as four.
        {R"(/d/a"b`c$d\e/k)", {}, R"("/d/a\\"b\\`c\\$d\\\\e/k")"},
        {"/d/100%/k", {"%u"}, R"("/d/100%%/k" "%%u")"},
        {"/d/it's (new); #1 & <2>|~*?/k", {}, R"("/d/it's (new); #1 & <2>|~*?/k")"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(desktop_exec_value(c.program, c.arguments, &error), c.value) << c.program << " " << error;
    }
    for (const auto& [program, argument] : std::vector<std::pair<std::string, std::string>>{
             {"/d/a=b/k", "x"}, {"/d/a\nb/k", "x"}, {"/d/k", "a\tb"}}) {
        std::string error;
        EXPECT_EQ(desktop_exec_value(program, {argument}, &error), std::nullopt) << program;
        EXPECT_FALSE(error.empty());
    }
}

class AutostartEntry : public ::testing::Test {
protected:
    TempFolder config;
    TempFolder programs;
    ScopedEnv xdg{"XDG_CONFIG_HOME", config.path().string()};
    fs::path entry = config.path() / "autostart" / "kivotos.desktop";
    // A folder with a Greek name, blanks and every character the quoting must carry.
    fs::path program = programs.path() / "Γραφείο Παπαδόπουλου $HOME `x` \\y \"z\" it's" / "kivotos";
    const std::vector<std::string> arguments = {"--minimized"};
};

TEST_F(AutostartEntry, WrittenReadBackAndRemoved) {
    EXPECT_FALSE(sign_in_start_registered(program, arguments));
    std::string error;
    ASSERT_TRUE(register_sign_in_start(program, arguments, &error)) << error;
    const auto exec = desktop_exec_value(from_path(program), arguments);
    ASSERT_TRUE(exec);
    EXPECT_EQ(read_file(entry), "[Desktop Entry]\nType=Application\nName=Kivotos\nExec=" + *exec +
                                    "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    EXPECT_FALSE(fs::exists(entry.string() + ".tmp"));
    EXPECT_TRUE(sign_in_start_registered(program, arguments));
    // Another copy of the program, or other arguments, is not this registration.
    EXPECT_FALSE(sign_in_start_registered(programs.path() / "other" / "kivotos", arguments));
    EXPECT_FALSE(sign_in_start_registered(program, {}));

    ASSERT_TRUE(unregister_sign_in_start(&error)) << error;
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(sign_in_start_registered(program, arguments));
    EXPECT_TRUE(unregister_sign_in_start(&error)) << "an absent entry counts as removed";
}

TEST_F(AutostartEntry, WithoutXdgConfigHomeItGoesUnderHome) {
    TempFolder home;
    ScopedEnv home_env{"HOME", home.path().string()};
    for (const std::optional<std::string>& xdg_value : {std::optional<std::string>{}, {"relative/config"}}) {
        ScopedEnv unset{"XDG_CONFIG_HOME", xdg_value};
        ASSERT_TRUE(register_sign_in_start(program, arguments));
        EXPECT_TRUE(fs::exists(home.path() / ".config" / "autostart" / "kivotos.desktop"));
        ASSERT_TRUE(unregister_sign_in_start());
        EXPECT_FALSE(fs::exists(home.path() / ".config" / "autostart" / "kivotos.desktop"));
    }
}

TEST_F(AutostartEntry, RefusedWhenItCannotBeWritten) {
    std::string error;
    EXPECT_FALSE(register_sign_in_start("relative/kivotos", arguments, &error));
    EXPECT_NE(error.find("full path"), std::string::npos) << error;
    // The autostart folder's place is taken by a file.
    write_text(config.path() / "autostart", "");
    error.clear();
    EXPECT_FALSE(register_sign_in_start(program, arguments, &error));
    EXPECT_FALSE(error.empty());
}

// GLib's launcher (what GNOME, Xfce and others start autostart entries with) must run
// our program with our arguments from the entry as written.
TEST_F(AutostartEntry, GlibsLauncherRunsTheProgramWithItsArguments) {
    auto gio = find_on_path("gio");
    if (!gio) GTEST_SKIP() << "gio is not installed (scripts/install-deps.sh installs libglib2.0-bin)";
    const fs::path seen = config.path() / "seen.txt";
    fs::create_directories(program.parent_path());
    write_text(program, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$#\" \"$@\" > '" + seen.string() + ".tmp'\nmv '" +
                            seen.string() + ".tmp' '" + seen.string() + "'\n");
    fs::permissions(program, fs::perms(0755));
    ASSERT_TRUE(register_sign_in_start(program, arguments));
    const pid_t pid = start({gio->string(), "launch", entry.string()});
    ASSERT_GT(pid, 0);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_TRUE(wait_until([&] { return fs::exists(seen); }));
    EXPECT_EQ(read_file(seen), program.string() + "\n1\n--minimized\n");
}

}  // namespace
}  // namespace kivotos::platform
