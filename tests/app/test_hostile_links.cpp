// Links come from the issuer's XML unchecked: the pending and search tabs hand only web
// links to the browser, and say so, naming the MARK, for any other text.
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "app/app_window.hpp"
#include "app/search_tab.hpp"
#include "app_fixture.hpp"
#include "invoice_index/index.hpp"

namespace kivotos::app {
namespace {
using test::DataFolder;

// Feeds the same list of non-web links through the pending tab and the search tab and watches what
// reaches the browser. A recording opener takes the browser's place, so an empty record means that
// nothing was handed over. The position in this list ties everything together: it yields the MARK,
// the date and the expected refusal text. Both tests rely on row i of the widget showing entry i.
const std::vector<std::string> HOSTILE = {
    "file:///C:/Windows/System32/calc.exe",
    "\\\\host\\share\\x.exe",
    "C:\\Windows\\System32\\calc.exe",
    "ms-settings:privacy",
    "javascript:alert(1)",
    "host.example/inv?key=1",
};

// Index 0 gives 400000000000100. All indexes used here give the same number of digits, so text
// order and numeric order agree.
std::string mark_of(std::size_t i) {
    return std::to_string(400000000000100 + i);
}

std::string refusal(std::size_t i) {
    return "Το link του MARK " + mark_of(i) +
           " δεν ανοίγει: στον browser ανοίγουν μόνο διευθύνσεις http και https.";
}

TEST(HostileLinks, PendingTabOpensOnlyWebLinks) {
    DataFolder folder;
    folder.write_clients({{"Α"}});
    nlohmann::ordered_json pending = nlohmann::ordered_json::object();
    // Rising dates, 2026-08-01 for index 0 and so on, make the date-sorted list follow HOSTILE.
    for (std::size_t i = 0; i < HOSTILE.size(); ++i)
        pending[mark_of(i)] = {{"url", HOSTILE[i]}, {"date", "2026-08-0" + std::to_string(i + 1)}};
    // The latest date puts the one web link in the last row. Its upper-case scheme checks that the
    // comparison ignores case.
    pending[mark_of(9)] = {{"url", "HTTPS://view.localhost/9"}, {"date", "2026-08-09"}};
    folder.write_state({{"Α::RequestDocs", 5}, {"Α::pending", pending}});
    std::vector<std::string> opened;
    auto window = test::make_window(folder, &opened);
    window->select_client("Α");
    window->findChild<QTabWidget*>("notebook")->setCurrentIndex(1);
    auto* list = window->findChild<QTreeWidget*>("pending_list");
    ASSERT_EQ(list->topLevelItemCount(), static_cast<int>(HOSTILE.size()) + 1);
    for (std::size_t i = 0; i < HOSTILE.size(); ++i) {
        // Exactly one row may be selected, so that the message concerns this link alone.
        list->clearSelection();
        list->topLevelItem(static_cast<int>(i))->setSelected(true);
        window->findChild<QPushButton*>("open_pending_link")->click();
        EXPECT_EQ(window->status_text().toStdString(), refusal(i)) << HOSTILE[i];
        EXPECT_EQ(window->status_kind(), "warn");
    }
    EXPECT_TRUE(opened.empty());
    list->clearSelection();
    list->topLevelItem(static_cast<int>(HOSTILE.size()))->setSelected(true);
    window->findChild<QPushButton*>("open_pending_link")->click();
    // The link reaches the opener unchanged, upper-case scheme included.
    EXPECT_EQ(opened, (std::vector<std::string>{"HTTPS://view.localhost/9"}));
    EXPECT_EQ(window->status_text(), QStringLiteral("Το link άνοιξε στον browser."));
}

TEST(HostileLinks, SearchTabOpensOnlyWebLinks) {
    DataFolder folder;
    folder.write_clients({{"Α"}});
    std::vector<index::IndexRow> rows;
    for (std::size_t i = 0; i < HOSTILE.size(); ++i) {
        index::IndexRow r;
        r.mark = mark_of(i);
        r.kind = std::string(index::KIND_EXPENSE);
        r.date = "2026-08-0" + std::to_string(i + 1);
        r.url = HOSTILE[i];
        rows.push_back(r);
    }
    // The index is written into the client's folder before the window exists, so the search finds
    // it on disk.
    ASSERT_TRUE(index::merge(folder.base() / "Α", rows).ok());
    std::vector<std::string> opened;
    auto window = test::make_window(folder, &opened);
    window->select_client("Α");
    auto* tab = window->findChild<SearchTab*>("search_tab");
    tab->run_search();
    // Fatal on mismatch, because the loop below addresses rows by number.
    ASSERT_EQ(tab->model()->rowCount(), static_cast<int>(HOSTILE.size()));
    for (std::size_t i = 0; i < HOSTILE.size(); ++i) {
        tab->results()->selectionModel()->clearSelection();
        tab->results()->selectionModel()->select(tab->model()->index(static_cast<int>(i), 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
        tab->open_search_link();
        // The MARK in the message also proves that row i holds entry i.
        EXPECT_EQ(window->status_text().toStdString(), refusal(i)) << HOSTILE[i];
    }
    EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace kivotos::app
