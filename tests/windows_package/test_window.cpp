// The window of the Windows package under Wine, on a virtual display: it paints its first
// frame and ends with status 0 (KIVOTOS_QUIT_AFTER_FIRST_PAINT=1); a screenshot of it is
// kept in the check folder (window.png).
#include <algorithm>
#include <future>
#include <iostream>
#include <thread>

#include "app/app_constants.hpp"
#include "support/temp_dir.hpp"
#include "windows_package/package_checks.hpp"
#include "windows_package/screen_image.hpp"

namespace kivotos::test {
namespace {

namespace fs = std::filesystem;

TEST_F(WindowsPackage, WindowPaintsItsFirstFrame) {
    VirtualDisplay display(program_dir().parent_path().parent_path() / "display");
    ASSERT_TRUE(display.running()) << "Xvfb did not start (scripts/windows/check.sh installs it)";
    // The terms of this version are accepted, so the window itself comes up.
    write_text_file(wine().local_app_data() / "Kivotos" / "accepted.txt",
                    "accepted v" + std::string(app::APP_VERSION) + " at 2026-01-01T00:00:00\n");
    const std::map<std::string, std::string> on_display = {{"DISPLAY", display.display()}};

    // Timed: from the start of kivotos.exe to the end of its first paint. The first start
    // of a window in a fresh prefix also starts Wine's desktop, so it is shown apart.
    std::vector<long long> times;
    for (int run = 0; run < 4; ++run) {
        auto env = on_display;
        env["KIVOTOS_QUIT_AFTER_FIRST_PAINT"] = "1";
        const auto start = std::chrono::steady_clock::now();
        auto r = run_program({}, std::chrono::minutes(2), env);
        times.push_back(elapsed_ms(start));
        ASSERT_FALSE(r.timed_out) << "the window never painted";
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
    std::cout << "Window start to first paint under Wine: " << times[0] << " ms (first start), then";
    for (std::size_t i = 1; i < times.size(); ++i) std::cout << " " << times[i];
    std::sort(times.begin() + 1, times.end());
    std::cout << " ms; median " << times[times.size() / 2] << " ms\n";
    // The window made the empty registry beside the executable at its start.
    EXPECT_TRUE(read_text_file(program_dir() / "clients.csv").find("client_folder_name") !=
                std::string::npos);

    // Screenshot: the window stays up until its frame is painted and still, then Wine ends.
    auto shown =
        std::async(std::launch::async, [&] { return run_program({}, std::chrono::seconds(90), on_display); });
    std::optional<ScreenImage> shot;
    std::vector<std::uint8_t> previous;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        auto image = read_xwd(display.screen_file());
        if (!image) continue;
        const bool painted = image->distinct_colours() >= 20;
        if (painted && image->rgb == previous) {
            shot = std::move(image);
            break;
        }
        previous = painted ? image->rgb : std::vector<std::uint8_t>();
    }
    wine().stop();
    shown.wait();
    ASSERT_TRUE(shot) << "no painted window appeared on the display";
    const fs::path png = program_dir().parent_path().parent_path() / "window.png";
    ASSERT_TRUE(write_png(*shot, png));
    std::cout << "Screenshot of the window: " << png << " (" << shot->distinct_colours() << " colours)\n";
}

}  // namespace
}  // namespace kivotos::test
