#include "app/pending_tab.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <system_error>

#include "app/app_window.hpp"
#include "app/job_commands.hpp"
#include "app/months_tab.hpp"
#include "common/worker_events.hpp"
#include "platform/platform.hpp"

namespace kivotos::app {

PendingTab::PendingTab(App& app, QWidget* parent) : QWidget(parent), app_(app) {
    setObjectName(QStringLiteral("pending_tab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* explanation = new QLabel(
        QStringLiteral(
            "Παραστατικά με link που δεν έχουν κατέβει. Διάλεξε γραμμές με Ctrl+κλικ (ή Shift+κλικ για "
            "συνεχόμενες) και πάτα «Λήψη επιλεγμένων» για να δοκιμάσεις λίγα τη φορά. Διπλό κλικ = "
            "άνοιγμα του link στον browser (αποθήκευσε το PDF με όνομα το MARK στον φάκελο του μήνα του "
            "και θα αναγνωριστεί)."),
        this);
    explanation->setWordWrap(true);
    explanation->setMaximumWidth(700);
    layout->addWidget(explanation);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("pending_list"));
    list_->setAccessibleName(QStringLiteral("Εκκρεμή παραστατικά"));
    list_->setColumnCount(4);
    list_->setHeaderLabels({QStringLiteral("Ημ/νία έκδοσης"), QStringLiteral("MARK"),
                            QStringLiteral("Πάροχος"), QStringLiteral("Αιτία")});
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setColumnWidth(0, 130);
    list_->setColumnWidth(1, 170);
    list_->setColumnWidth(2, 200);
    // The cause takes the rest of the width (the last column stretches).
    list_->headerItem()->setTextAlignment(0, Qt::AlignCenter);
    list_->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    layout->addWidget(list_, 1);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { open_pending_link(); });

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    run_selected_ = new QPushButton(QStringLiteral("⭳ Λήψη επιλεγμένων"), this);
    run_selected_->setObjectName(QStringLiteral("run_pending_selected"));
    auto* open_link = new QPushButton(QStringLiteral("🔗 Άνοιγμα link"), this);
    open_link->setObjectName(QStringLiteral("open_pending_link"));
    auto* open_month = new QPushButton(QStringLiteral("📂 Φάκελος μήνα"), this);
    open_month->setObjectName(QStringLiteral("open_pending_month"));
    buttons->addWidget(run_selected_);
    buttons->addSpacing(8);
    buttons->addWidget(open_link);
    buttons->addSpacing(8);
    buttons->addWidget(open_month);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(run_selected_, &QPushButton::clicked, this, &PendingTab::run_pending_selected);
    connect(open_link, &QPushButton::clicked, this, &PendingTab::open_pending_link);
    connect(open_month, &QPushButton::clicked, this, &PendingTab::open_pending_month);
}

void PendingTab::fill(const std::optional<std::string>& client, const std::vector<PendingRow>& rows) {
    list_->clear();
    links_.clear();
    if (!client) return;
    QList<QTreeWidgetItem*> items;
    for (const auto& row : rows) {
        auto* item = new QTreeWidgetItem;
        item->setText(0, QString::fromStdString(row.date));
        item->setText(1, QString::fromStdString(row.mark));
        item->setText(2, QString::fromStdString(provider_of(row.url)));
        item->setText(3, QString::fromStdString(row.cause));
        item->setTextAlignment(0, Qt::AlignCenter);
        item->setTextAlignment(1, Qt::AlignCenter);
        links_[item] = row.url;
        items.push_back(item);
    }
    list_->addTopLevelItems(items);
}

void PendingTab::set_job_controls_enabled(bool enabled) {
    run_selected_->setEnabled(enabled);
}

std::vector<std::string> PendingTab::selected_marks() const {
    std::vector<std::string> marks;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        auto* item = list_->topLevelItem(i);
        if (item->isSelected()) marks.push_back(item->text(1).toStdString());
    }
    return marks;
}

QTreeWidgetItem* PendingTab::first_selected() const {
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        if (list_->topLevelItem(i)->isSelected()) return list_->topLevelItem(i);
    return nullptr;
}

void PendingTab::run_pending_selected() {
    const auto& client = app_.current_client();
    if (!client) return;
    if (app_.busy()) return;
    const auto marks = selected_marks();
    if (marks.empty()) {
        app_.say("Διάλεξε πρώτα παραστατικά από τη λίστα (Ctrl+κλικ για πολλά, Shift+κλικ για συνεχόμενα).",
                 "warn");
        return;
    }
    app_.start(selected_pending_options(*client, marks), std::string(event::KIND_PENDING),
               "Λήψη " + std::to_string(marks.size()) + " επιλεγμένων εκκρεμών για «" + *client + "»...");
}

void PendingTab::open_pending_link() {
    auto* item = first_selected();
    if (item == nullptr) return;
    auto found = links_.find(item);
    if (found == links_.end() || found->second.empty()) return;
    if (app_.open_link(item->text(1).toStdString(), found->second))
        app_.say("Το link άνοιξε στον browser.", "info");
}

void PendingTab::open_pending_month() {
    auto* item = first_selected();
    const auto& client = app_.current_client();
    if (item == nullptr || !client) return;
    const std::string month = pending_month_key(item->text(0).toStdString());
    if (month == "?") return;
    const auto folder = app_.data().client_dir(*client) / platform::to_path(month);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return;
    app_.open_external(platform::from_path(folder));
}

}  // namespace kivotos::app
