// The structured e-invoice's setting: read from the window state file (on unless it says
// off), a checkbox of the settings row reached by keyboard, saved at once beside what
// others wrote, and passed to every worker the window starts.
#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/app_window.hpp"
#include "app/startup_files.hpp"
#include "app/structured_setting.hpp"
#include "app_fixture.hpp"
#include "common/worker_options.hpp"

namespace kivotos::app {
namespace {
using nlohmann::json;
using test::DataFolder;

TEST(StructuredSetting, OnUnlessTheFileSaysOff) {
    const std::pair<json, bool> cases[] = {
        {json::object(), true},
        {{{"structured_documents", false}}, false},
        {{{"structured_documents", true}}, true},
        {{{"structured_documents", "false"}}, true},  // a value of another form is the default
        {{{"structured_documents", 0}}, true},
        {{{"structured_documents", nullptr}}, true},
        {json::array(), true},
    };
    for (const auto& [file, on] : cases) EXPECT_EQ(read_structured_setting(file), on) << file;
    json file = {{"geometry", "900x600+0+0"}, {"future", {{"x", 1}}}};
    write_structured_setting(file, false);
    EXPECT_EQ(file,
              json({{"geometry", "900x600+0+0"}, {"future", {{"x", 1}}}, {"structured_documents", false}}));
    EXPECT_TRUE(structured_options(true).empty());
    EXPECT_EQ(structured_options(false), std::vector<std::string>{"--no-structured"});
}

class StructuredSettingWindow : public ::testing::Test {
protected:
    void SetUp() override {
        folder.write_clients({{"Α"}});
        folder.write_state({{"Α::RequestDocs", 5}});
    }
    std::unique_ptr<App> window() {
        auto paths = folder.paths();
        paths.executable = test::echo_worker(folder);
        auto w = std::make_unique<App>(paths, WindowTimings{20, 3600000});
        w->set_opener([](const std::string&) { return true; });
        return w;
    }
    // The arguments of the last worker the window started.
    static std::string last_run(App& w) {
        EXPECT_TRUE(test::wait_until([&] { return !w.running(); }));
        std::string last;
        for (const auto& line : w.message_pane_text().split('\n'))
            if (line.startsWith("args: ")) last = line.mid(6).toStdString();
        return last;
    }
    DataFolder folder;
};

TEST_F(StructuredSettingWindow, TheCheckboxIsSavedAtOnceAndEveryWorkerGetsIt) {
    save_ui_state(folder.base(), {{"future", "kept"}});
    auto w = window();
    auto* box = w->findChild<QCheckBox*>("structured_documents");
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isChecked()) << "on by default";
    EXPECT_EQ(box->text(), QStringLiteral("Και το ηλεκτρονικό παραστατικό (XML) δίπλα στο PDF"));
    EXPECT_TRUE(box->focusPolicy() & Qt::TabFocus) << "reached by keyboard";
    w->select_client("Α");
    w->findChild<QPushButton*>("run_client")->click();
    EXPECT_EQ(last_run(*w).find("--no-structured"), std::string::npos);

    // Space on the focused box, as a keyboard user turns it off.
    w->show();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(w->status_text().toStdString(),
              "Από την επόμενη εργασία: μόνο PDF, χωρίς το ηλεκτρονικό παραστατικό (XML).");
    const json saved = load_ui_state(folder.base()).value();
    EXPECT_EQ(saved["structured_documents"], false);
    EXPECT_EQ(saved["future"], "kept");
    w->findChild<QPushButton*>("run_client")->click();
    EXPECT_TRUE(last_run(*w).ends_with("--client=Α --skip-pending --no-structured")) << last_run(*w);
    // The period worker too, as every job goes through the one start.
    ASSERT_TRUE(
        w->start({"--client=Α", "--report-only"}, "period", "έλεγχος", std::string(PERIOD_DOWNLOAD_OPTION)));
    const std::string period = last_run(*w);
    EXPECT_TRUE(period.starts_with("--period-download ")) << period;
    EXPECT_TRUE(period.ends_with("--report-only --no-structured")) << period;

    // Another window opens with it off; this one's later save of its geometry keeps a
    // change made meanwhile elsewhere.
    auto other = window();
    EXPECT_FALSE(other->findChild<QCheckBox*>("structured_documents")->isChecked());
    other->findChild<QCheckBox*>("structured_documents")->click();
    EXPECT_EQ(load_ui_state(folder.base()).value()["structured_documents"], true);
    w->save_window_state();
    EXPECT_EQ(load_ui_state(folder.base()).value()["structured_documents"], false)
        << "this window changed it last itself";
    auto third = window();
    third->save_window_state();
    EXPECT_EQ(load_ui_state(folder.base()).value()["structured_documents"], false)
        << "a window that did not change it leaves it";
}

}  // namespace
}  // namespace kivotos::app
