// The window of the Windows package under Wine, on a virtual display: it paints its first
// frame and ends with status 0 (KIVOTOS_QUIT_AFTER_FIRST_PAINT=1); a screenshot of it is
// kept in the check folder (window.png).
#include <algorithm>
#include <future>
#include <iostream>
#include <optional>
#include <thread>

#include "app/app_constants.hpp"
#include "support/temp_dir.hpp"
#include "windows_package/package_checks.hpp"
#include "windows_package/screen_image.hpp"

namespace kivotos::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A painted window has text and frames in many shades; a bare screen or a window that Wine
// has mapped but the program has not painted yet has a few flat colours.
bool shows_painted_window(const VirtualDisplay& display) {
    const auto image = read_xwd(display.screen_file());
    return image && image->distinct_colours() >= 20;
}

// The screen once the window on it is painted and still (two equal frames half a second
// apart); nothing when that did not happen within a minute.
std::optional<ScreenImage> still_painted_window(const VirtualDisplay& display) {
    std::vector<std::uint8_t> previous;
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        auto image = read_xwd(display.screen_file());
        if (!image) continue;
        const bool painted = image->distinct_colours() >= 20;
        if (painted && image->rgb == previous) return image;
        previous = painted ? image->rgb : std::vector<std::uint8_t>();
    }
    return std::nullopt;
}

// Wine's desktop (explorer.exe) is started by the first program of a session and stays on
// the display that program had. The workers' checks run without a display, so the session
// is ended before the window comes up and again afterwards (the virtual display goes away).
struct WineSessionOnDisplay {
    const Wine& wine;
    explicit WineSessionOnDisplay(const Wine& w) : wine(w) { wine.stop(); }
    ~WineSessionOnDisplay() { wine.stop(); }
    WineSessionOnDisplay(const WineSessionOnDisplay&) = delete;
    WineSessionOnDisplay& operator=(const WineSessionOnDisplay&) = delete;
};

// The user accepted the terms of this version before: the acceptance record the window
// writes, where the window looks for it (LOCALAPPDATA of the prefix's user).
void accept_terms(const Wine& wine) {
    write_text_file(wine.local_app_data() / "Kivotos" / "accepted.txt",
                    "accepted v" + std::string(app::APP_VERSION) + " at 2026-01-01T00:00:00\n");
}

struct TimedStart {
    long long painted_ms = -1;  // start to the painted window on the display; -1: never seen
    long long ended_ms = 0;     // start to the end of the program
    RunResult result;
};

TEST_F(WindowsPackage, WindowPaintsItsFirstFrame) {
    VirtualDisplay display(program_dir().parent_path().parent_path() / "display");
    ASSERT_TRUE(display.running()) << "Xvfb did not start (scripts/windows/check.sh installs it)";
    WineSessionOnDisplay session(wine());
    accept_terms(wine());
    const std::map<std::string, std::string> on_display = {{"DISPLAY", display.display()}};

    // Timed from the start of kivotos.exe to its painted window on the display, and to its
    // end. The end comes about 2 s after the paint here: Wine waits for a window manager to
    // confirm that the closed window is gone, and Xvfb has none. The first start of a
    // session also starts Wine's desktop, so it is shown apart.
    std::vector<TimedStart> starts;
    for (int run = 0; run < 4; ++run) {
        ASSERT_FALSE(shows_painted_window(display)) << "the previous window is still on the display";
        auto env = on_display;
        env["KIVOTOS_QUIT_AFTER_FIRST_PAINT"] = "1";
        TimedStart timed;
        const auto start = Clock::now();
        auto running =
            std::async(std::launch::async, [&] { return run_program({}, std::chrono::minutes(1), env); });
        while (running.wait_for(std::chrono::milliseconds(25)) != std::future_status::ready)
            if (timed.painted_ms < 0 && shows_painted_window(display)) timed.painted_ms = elapsed_ms(start);
        timed.result = running.get();
        timed.ended_ms = elapsed_ms(start);
        ASSERT_FALSE(timed.result.timed_out) << "the window did not end after its first paint";
        ASSERT_EQ(timed.result.status, 0) << timed.result.out << timed.result.err;
        ASSERT_GE(timed.painted_ms, 0) << "the program ended without a painted window on the display";
        starts.push_back(std::move(timed));
    }
    std::cout << "Window start to first paint under Wine (ms, first start of the session, then "
                 "the others):";
    for (const auto& s : starts) std::cout << " " << s.painted_ms;
    std::cout << "; to the program's end:";
    for (const auto& s : starts) std::cout << " " << s.ended_ms;
    std::vector<long long> painted;
    for (std::size_t i = 1; i < starts.size(); ++i) painted.push_back(starts[i].painted_ms);
    std::sort(painted.begin(), painted.end());
    std::cout << "\nWindow first paint under Wine, median of " << painted.size()
              << " later starts: " << painted[painted.size() / 2] << " ms\n";
    // The window made the empty registry beside the executable at its start.
    EXPECT_TRUE(read_text_file(program_dir() / "clients.csv").find("client_folder_name") !=
                std::string::npos);

    // Screenshot: the window stays up until its frame is painted and still, then Wine ends.
    auto shown =
        std::async(std::launch::async, [&] { return run_program({}, std::chrono::seconds(90), on_display); });
    std::optional<ScreenImage> shot = still_painted_window(display);
    wine().stop();
    shown.wait();
    ASSERT_TRUE(shot) << "no painted window appeared on the display";
    const fs::path png = program_dir().parent_path().parent_path() / "window.png";
    ASSERT_TRUE(write_png(*shot, png));
    std::cout << "Screenshot of the window: " << png << " (" << shot->distinct_colours() << " colours)\n";
}

// Entries place their text by another rule than labels and buttons: under a Wine without
// its own fonts (no Tahoma) the window's font became a math font whose glyph boxes are
// taller than an entry, Qt put the entries' text above their visible area, and every entry
// looked empty while the labels still showed their text. The time entry shows the daily
// download's time from the window's state file, so two starts with two times must differ
// on the screen, and only within the size of one entry.
TEST_F(WindowsPackage, WindowEntryShowsItsText) {
    const fs::path check_dir = program_dir().parent_path().parent_path();
    VirtualDisplay display(check_dir / "display");
    ASSERT_TRUE(display.running()) << "Xvfb did not start (scripts/windows/check.sh installs it)";
    WineSessionOnDisplay session(wine());
    accept_terms(wine());
    const fs::path state_file = program_dir() / std::string(app::UI_STATE_FILE);
    std::vector<ScreenImage> shots;
    for (const std::string time : {"08:30", "17:45"}) {
        write_text_file(state_file, R"({"auto_download": {"enabled": false, "time": ")" + time + "\"}}");
        auto shown = std::async(std::launch::async, [&] {
            return run_program({}, std::chrono::seconds(90), {{"DISPLAY", display.display()}});
        });
        std::optional<ScreenImage> shot = still_painted_window(display);
        wine().stop();
        shown.wait();
        ASSERT_TRUE(shot) << "no painted window appeared on the display";
        ASSERT_TRUE(write_png(*shot, check_dir / ("window-time-" + time.substr(0, 2) + ".png")));
        shots.push_back(std::move(*shot));
    }
    fs::remove(state_file);
    const auto box = differing_box(shots[0], shots[1]);
    ASSERT_TRUE(box) << "the time entry's text is not drawn: the window looks the same with 08:30 and "
                        "17:45 (screenshots window-time-*.png in "
                     << check_dir << ")";
    std::cout << "The two times differ on the screen in " << box->width() << " x " << box->height()
              << " pixels at (" << box->left << ", " << box->top << ")\n";
    EXPECT_LE(box->width(), 120) << "more of the window changed than the time entry";
    EXPECT_LE(box->height(), 40) << "more of the window changed than the time entry";
}

}  // namespace
}  // namespace kivotos::test
