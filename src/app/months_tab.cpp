#include "app/months_tab.hpp"

#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>
#include <system_error>

#include "app/app_window.hpp"
#include "app/ui_style.hpp"
#include "common/file_names.hpp"
#include "office/month_folders.hpp"
#include "platform/platform.hpp"

namespace kivotos::app {

std::string pending_month_key(std::string_view date) {
    if (date == "?" || date.empty()) return "?";
    // The worker's month rule: a malformed short date belongs to the current month.
    return safe_month_folder_name(office::month_of(date));
}

std::vector<MonthRow> month_rows(const CountTriple& counts, const std::vector<PendingRow>& pending) {
    std::map<std::string, MonthRow, std::greater<>> months;
    for (const auto& [folder, number] : counts.folders) {
        auto& row = months[folder];
        row.month = folder;
        row.pdfs = number;
    }
    for (const auto& entry : pending) {
        const std::string key = pending_month_key(entry.date);
        auto& row = months[key];
        row.month = key;
        ++row.pending;
    }
    std::vector<MonthRow> rows;
    for (auto& [key, row] : months) rows.push_back(row);
    return rows;
}

MonthsTab::MonthsTab(App& app, QWidget* parent) : QWidget(parent), app_(app) {
    setObjectName(QStringLiteral("months_tab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("month_list"));
    list_->setAccessibleName(QStringLiteral("Μήνες έκδοσης"));
    list_->setColumnCount(3);
    list_->setHeaderLabels(
        {QStringLiteral("Μήνας έκδοσης"), QStringLiteral("PDF"), QStringLiteral("Εκκρεμή")});
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setColumnWidth(0, 180);
    list_->setColumnWidth(1, 100);
    list_->setColumnWidth(2, 100);
    for (int c = 0; c < 3; ++c) list_->headerItem()->setTextAlignment(c, Qt::AlignCenter);
    layout->addWidget(list_, 1);
    layout->addWidget(dim_label(QStringLiteral("Διπλό κλικ σε μήνα = άνοιγμα του φακέλου."), this));
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { open_month_folder(); });
}

void MonthsTab::fill(const std::optional<std::string>& client, const CountTriple& counts,
                     const std::vector<PendingRow>& pending) {
    list_->clear();
    if (!client) return;
    QList<QTreeWidgetItem*> items;
    for (const auto& row : month_rows(counts, pending)) {
        auto* item = new QTreeWidgetItem;
        item->setText(0, QString::fromStdString(row.month));
        item->setText(1, QString::number(row.pdfs));
        item->setText(2, QString::number(row.pending));
        for (int c = 0; c < 3; ++c) item->setTextAlignment(c, Qt::AlignCenter);
        items.push_back(item);
    }
    list_->addTopLevelItems(items);
}

void MonthsTab::open_month_folder() {
    const auto& client = app_.current_client();
    if (!client) return;
    QTreeWidgetItem* first = nullptr;
    for (int i = 0; i < list_->topLevelItemCount() && first == nullptr; ++i)
        if (list_->topLevelItem(i)->isSelected()) first = list_->topLevelItem(i);
    if (first == nullptr) return;
    const std::string month = first->text(0).toStdString();
    if (month == "?") return;
    const auto folder = app_.data().client_dir(*client) / platform::to_path(month);
    std::error_code ec;
    // Opened only when it exists; a month with only pending entries has no folder yet.
    if (!std::filesystem::is_directory(folder, ec)) return;
    app_.open_external(platform::from_path(folder));
}

}  // namespace kivotos::app
