// The window on the screen it opens on: its size and place kept inside the free area
// (a 1366 × 768 laptop with a taskbar among them), the client list's columns inside
// the list, and buttons that cannot act disabled and looking it.
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "app/app_window.hpp"
#include "app/startup_files.hpp"
#include "app/window_text.hpp"
#include "app_fixture.hpp"
#include "support/temp_dir.hpp"

namespace kivotos::app {
namespace {
using test::DataFolder;

constexpr ScreenArea LAPTOP{0, 0, 1366, 728};  // 1366 × 768 with a 40-pixel taskbar
constexpr FrameSize FRAME{16, 39};

TEST(FitGeometry, KeepsTheWholeWindowInsideTheFreeArea) {
    struct Case {
        const char* wanted;
        ScreenArea area;
        const char* fitted;
    };
    const std::vector<Case> cases = {
        // The default where it fits, centred when no place was saved.
        {"1180x760", {0, 0, 1920, 1040}, "1180x760+362+120"},
        // On the laptop: as tall as the free area allows, at its top.
        {"1180x760", LAPTOP, "1180x689+85+0"},
        // A saved place that would put the footer under the taskbar moves up.
        {"1180x700+40+30", LAPTOP, "1180x689+40+0"},
        // Saved on a screen that is gone (far right) or above the top: moved in.
        {"1000x650+3000+50", LAPTOP, "1000x650+350+39"},
        {"1000x650+-500+-40", LAPTOP, "1000x650+0+0"},
        // A second screen's area left of the first.
        {"1000x650+-1500+100", {-1920, 0, 1920, 1040}, "1000x650+-1500+100"},
        // Smaller than the minimum on a small screen: the screen wins.
        {"1180x760", {0, 0, 800, 560}, "784x521+0+0"},
        // Never below the minimum where there is room.
        {"500x300+10+10", LAPTOP, "900x600+10+10"},
    };
    for (const auto& c : cases) {
        const auto g = fit_geometry(*parse_geometry(c.wanted), c.area, FRAME, 900, 600);
        EXPECT_EQ(format_geometry(g), c.fitted) << c.wanted;
        EXPECT_GE(*g.x, c.area.x) << c.wanted;
        EXPECT_GE(*g.y, c.area.y) << c.wanted;
        EXPECT_LE(*g.x + g.width + FRAME.width, c.area.x + c.area.width) << c.wanted;
        EXPECT_LE(*g.y + g.height + FRAME.height, c.area.y + c.area.height) << c.wanted;
    }
}

// The window restored from a state saved on a bigger screen, on the laptop: whole on
// the free area, and its footer inside it (the layout lets it be that small).
TEST(WindowFit, OnALaptopWithATaskbarTheFooterIsVisible) {
    DataFolder folder;
    folder.write_clients({{"Α"}});
    save_ui_state(folder.base(), {{"geometry", "1180x760+40+30"}});
    auto window = test::make_window(folder);
    window->keep_inside(LAPTOP, FRAME);
    EXPECT_LE(window->pos().y() + window->height() + FRAME.height, LAPTOP.height);
    EXPECT_LE(window->pos().x() + window->width() + FRAME.width, LAPTOP.width);
    EXPECT_EQ(window->width(), 1180);
    window->show();
    ASSERT_TRUE(test::wait_until([&] { return window->isVisible(); }));
    EXPECT_LE(window->height(), LAPTOP.height - FRAME.height);
    auto* terms = window->findChild<QPushButton*>("terms_link");
    ASSERT_NE(terms, nullptr);
    const QRect footer(terms->mapTo(window.get(), QPoint(0, 0)), terms->size());
    EXPECT_TRUE(window->rect().contains(footer)) << footer.bottom() << " of " << window->height();
    // Inside already: left as it is.
    const std::string before = window->geometry_text();
    window->keep_inside(LAPTOP, FRAME);
    EXPECT_EQ(window->geometry_text(), before);
}

// With «Πρόσβαση» shown, every heading is whole and nothing scrolls across.
TEST(WindowFit, ClientListColumnsFitTheListWithTheAccessColumn) {
    DataFolder folder;
    kivotos::test::write_text_file(folder.base() / "office.json",
                                   R"({"aade_user_id": "o", "subscription_key": "k", "afm": "800000002"})");
    folder.write_clients({{"Ένας πελάτης με πολύ μακρύ όνομα Α.Ε."}, {"Μέσω γραφείου", "094000024", "", ""}});
    auto window = test::make_window(folder);
    window->show();
    ASSERT_TRUE(test::wait_until([&] { return window->isVisible(); }));
    auto* list = window->findChild<QTreeWidget*>("client_list");
    ASSERT_FALSE(list->isColumnHidden(3));
    ASSERT_EQ(list->topLevelItem(1)->text(3), QStringLiteral("μέσω γραφείου"));
    int total = 0;
    const QFontMetrics metrics(list->header()->font());
    for (int c = 0; c < 4; ++c) {
        total += list->columnWidth(c);
        if (c > 0)
            EXPECT_GT(list->columnWidth(c), metrics.horizontalAdvance(list->headerItem()->text(c))) << c;
    }
    EXPECT_GE(list->columnWidth(0), 130) << list->columnWidth(1) << " " << list->columnWidth(2) << " "
                                         << list->columnWidth(3) << " of " << list->viewport()->width();
    EXPECT_LE(total, list->viewport()->width());
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
}

TEST(WindowFit, ButtonsThatCannotActAreDisabledAndLookIt) {
    DataFolder folder;
    folder.write_clients({{"Α"}});
    folder.write_state({{"Α::RequestDocs", 5}});
    auto window = test::make_window(folder);
    auto enabled = [&](const char* name) { return window->findChild<QPushButton*>(name)->isEnabled(); };
    for (const char* name :
         {"client_folder_button", "delete_client", "reset_sync", "run_client", "run_pending"})
        EXPECT_FALSE(enabled(name)) << name;
    EXPECT_TRUE(enabled("edit_client")) << "opens a new client's form";
    window->select_client("Α");
    for (const char* name :
         {"client_folder_button", "delete_client", "reset_sync", "run_client", "edit_client"})
        EXPECT_TRUE(enabled(name)) << name;

    // «■ Διακοπή» with no job is drawn grey, not in the red of a ready stop.
    auto* stop = window->findChild<QPushButton*>("stop");
    ASSERT_FALSE(stop->isEnabled());
    window->show();
    ASSERT_TRUE(test::wait_until([&] { return stop->isVisible(); }));
    const QImage image = stop->grab().toImage();
    const QColor corner = image.pixelColor(3, image.height() / 2);
    EXPECT_NE(corner, QColor("#c62828"));
    EXPECT_LT(std::abs(corner.red() - corner.green()), 16) << corner.name().toStdString() << " is not grey";
}

}  // namespace
}  // namespace kivotos::app
