// The client side of the window: refresh, client list, client view.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <system_error>

#include "app/app_constants.hpp"
#include "app/app_window.hpp"
#include "app/last_run_text.hpp"
#include "app/log_kind.hpp"
#include "app/months_tab.hpp"
#include "app/pending_tab.hpp"
#include "app/period_tab.hpp"
#include "app/qt_strings.hpp"
#include "app/result_mark.hpp"
#include "app/search_tab.hpp"
#include "app/window_text.hpp"
#include "common/strings.hpp"
#include "office/last_run.hpp"
#include "platform/platform.hpp"

namespace kivotos::app {

namespace {

// The listed names in registry order, and which of them the office serves.
std::vector<std::string> listed_names(const std::vector<ClientRecord>& records, bool office_access,
                                      std::set<std::string>& via_office) {
    std::vector<std::string> names;
    for (const auto& record : records) {
        if (!is_listed(record, office_access)) continue;
        names.push_back(record.client_folder_name);
        if (is_via_office(record, office_access)) via_office.insert(record.client_folder_name);
    }
    return names;
}
}  // namespace

bool App::read_office_access() {
    auto office = data_.office_stored();
    if (!office) {
        // Said once per fault, not at every refresh; the file is left as it is.
        if (office.error() != office_problem_)
            say("Το " + std::string(office::OFFICE_FILE_NAME) + " δεν διαβάστηκε (" + office.error() +
                    ") — οι πελάτες χωρίς δικά τους στοιχεία API δεν εξυπηρετούνται μέσω γραφείου. "
                    "Το αρχείο δεν άλλαξε.",
                "warn");
        office_problem_ = office.error();
        return false;
    }
    office_problem_.clear();
    return office->has_value();
}

void App::refresh(bool count_again) {
    // Each file is read once per refresh; the folders are never walked here.
    const auto registry = data_.clients_raw_checked();
    const std::vector<ClientRecord> records = registry ? *registry : std::vector<ClientRecord>{};
    std::set<std::string> via_office;
    const auto names = listed_names(records, read_office_access(), via_office);
    if (count_again) {
        std::weak_ptr<MessageQueue> queue = queue_;
        data_.rescan(names, [queue] {
            if (auto q = queue.lock()) q->put(QueueMessage{QueueMessage::Kind::rescanned, {}, {}, 0, 0});
        });
    }
    const auto state_read = data_.state_checked();
    const State state = state_read && state_read->is_object() ? *state_read : State::object();
    fill_client_list_from(names, via_office, state);
    show_client_from(current_, records, state);
    long pdfs = 0, today = 0, pending = 0;
    for (const auto& name : names) {
        const auto triple = data_.stats(name);
        pdfs += triple.total;
        today += triple.today;
        pending += static_cast<long>(office::pending_count(state, name));
    }
    totals_->setText(qs(totals_line(static_cast<long>(records.size()), pdfs, today, pending)));
    // Keys this computer cannot read: said once for each set of names, the pane keeps it.
    const std::string keys = office::unreadable_keys_text(data_.unreadable_keys(records));
    if (keys != keys_problem_ && !keys.empty()) {
        say(keys, "warn");
        log(keys, "warn");
    }
    keys_problem_ = keys;
    // A file that cannot be read must not pass for an empty one.
    if (!registry)
        say("Δεν διαβάστηκε το " + std::string(CLIENTS_FILE) + " (" + registry.error() +
                ") — η λίστα πελατών δεν εμφανίζεται.",
            "err");
    else if (!state_read)
        say("Δεν διαβάστηκε το " + std::string(office::STATE_FILE_NAME) + " (" + state_read.error() +
                ") — τα εκκρεμή και η μνήμη συγχρονισμού δεν εμφανίζονται.",
            "err");
}

void App::fill_client_list() {
    std::set<std::string> via_office;
    const auto names = listed_names(data_.clients_raw(), read_office_access(), via_office);
    fill_client_list_from(names, via_office, data_.state());
}

void App::fill_client_list_from(const std::vector<std::string>& names,
                                const std::set<std::string>& via_office, const State& state) {
    const std::string filter = full_lower(trim(filter_->text().toStdString()));
    // The selection below must not rebuild the client view once per row.
    const QSignalBlocker blocker(client_list_);
    client_list_->clear();
    QList<QTreeWidgetItem*> items;
    QTreeWidgetItem* current_item = nullptr;
    const Date today = local_date();
    for (const auto& name : names) {
        if (!name_matches_filter(name, filter)) continue;
        auto* item = new QTreeWidgetItem;
        item->setText(0, qs(name));
        // The last run's result at a glance: a mark, and its words for the tip and for
        // screen readers (which read the row's name and then them).
        if (const auto mark = row_mark(office::read_last_run(state, name), today)) {
            item->setIcon(0, result_icon(mark->tone));
            item->setToolTip(0, qs(mark->text));
            item->setData(0, Qt::AccessibleTextRole, qs(name + " — " + mark->text));
            item->setData(0, Qt::UserRole, qs(tone_kind(mark->tone)));
        } else {
            item->setIcon(0, no_result_icon());
        }
        item->setText(1, QString::number(data_.stats(name).total));
        item->setText(2, QString::number(office::pending_count(state, name)));
        if (via_office.count(name)) item->setText(3, QStringLiteral("μέσω γραφείου"));
        item->setTextAlignment(1, Qt::AlignCenter);
        item->setTextAlignment(2, Qt::AlignCenter);
        if (current_ && *current_ == name && current_item == nullptr) current_item = item;
        items.push_back(item);
    }
    client_list_->addTopLevelItems(items);
    // The access column shows only when some client is read through the office, so that
    // a registry without office access keeps its three columns.
    client_list_->setColumnHidden(3, via_office.empty());
    if (current_item != nullptr) {
        client_list_->setCurrentItem(current_item);
        current_item->setSelected(true);
    }
}

void App::on_select() {
    const auto selected = client_list_->selectedItems();
    if (selected.isEmpty()) return;
    QTreeWidgetItem* top = selected.front();
    for (auto* item : selected)
        if (client_list_->indexOfTopLevelItem(item) < client_list_->indexOfTopLevelItem(top)) top = item;
    current_ = top->text(0).toStdString();
    show_client(current_);
}

void App::select_client(const std::string& name) {
    for (int i = 0; i < client_list_->topLevelItemCount(); ++i) {
        auto* item = client_list_->topLevelItem(i);
        if (item->text(0).toStdString() != name) continue;
        client_list_->setCurrentItem(item);
        item->setSelected(true);
        client_list_->scrollToItem(item);
        return;
    }
}

void App::show_client(const std::optional<std::string>& name) {
    show_client_from(name, data_.clients_raw(), data_.state());
}

void App::show_client_from(const std::optional<std::string>& name, const std::vector<ClientRecord>& records,
                           const State& state) {
    const bool can_run = name.has_value() && !running();
    download_button_->setEnabled(can_run);
    pending_button_->setEnabled(can_run);
    period_tab_->set_run_enabled(can_run);
    // Buttons that would do nothing without a client look it.
    folder_button_->setEnabled(name.has_value());
    delete_button_->setEnabled(name.has_value());
    reset_button_->setEnabled(can_run);
    search_tab_->client_changed(name);
    if (!name) {
        title_->setText(QStringLiteral("Διάλεξε πελάτη από τη λίστα"));
        folder_line_->clear();
        card_total_->setText(QStringLiteral("—"));
        card_today_->setText(QStringLiteral("—"));
        card_pending_->setText(QStringLiteral("—"));
        info_text_->clear();
        show_last_run_lines({});
        pending_tab_->fill(std::nullopt, {});
        months_tab_->fill(std::nullopt, {}, {});
        return;
    }
    std::optional<ClientRecord> record;
    for (const auto& r : records)
        if (r.client_folder_name == *name) {
            record = r;
            break;
        }
    const CountTriple triple = data_.stats(*name);
    const auto pending = data_.pending(*name, state);
    title_->setText(qs(*name));
    folder_line_->setText(QStringLiteral("Φάκελος: ") +
                          qs(platform::from_path(data_.client_dir_for(*name, record))));
    card_total_->setText(QString::number(triple.total));
    card_today_->setText(QString::number(triple.today));
    card_pending_->setText(QString::number(pending.size()));
    const std::string afm = record ? record->afm : "—";
    const std::string start = record && !record->start_date.empty() ? record->start_date : "—";
    std::string info = "ΑΦΜ: " + afm + "   ·   Έναρξη άντλησης: " + start + "\n";
    if (data_.is_synced(*name, state))
        info += "Τελευταίο MARK που έχει διαβαστεί: " + std::to_string(office::saved_mark(state, *name));
    else
        info += "Δεν έχει γίνει ακόμη το πρώτο κατέβασμα για αυτόν τον πελάτη — πάτα «▶ Κατέβασμα».";
    info_text_->setText(qs(info));
    show_last_run_lines(overview_lines(office::read_last_run(state, *name),
                                       office::read_last_run(state, *name, office::SUFFIX_LAST_RETRY),
                                       local_date()));
    pending_tab_->fill(name, pending);
    months_tab_->fill(name, triple, pending);
}

void App::show_last_run_lines(const std::vector<OverviewLine>& lines) {
    for (std::size_t i = 0; i < last_run_lines_.size(); ++i) {
        QLabel* label = last_run_lines_[i];
        if (i < lines.size()) {
            label->setText(qs(lines[i].text));
            label->setStyleSheet(QStringLiteral("color: %1;").arg(qs(log_color(tone_kind(lines[i].tone)))));
            label->show();
        } else {
            label->clear();
            label->hide();
        }
    }
}

void App::auto_refresh() {
    if (!running()) refresh(true);
    refresh_timer_->start(timings_.auto_refresh_ms);
}

void App::open_client_folder() {
    if (!current_) return;
    const auto dir = data_.client_dir(*current_);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return;
    open_external(platform::from_path(dir));
}

bool App::open_link(const std::string& mark, const std::string& url) {
    if (!platform::is_web_link(url)) {
        say("Το link του MARK " + mark +
                " δεν ανοίγει: στον browser ανοίγουν μόνο διευθύνσεις http και https.",
            "warn");
        return false;
    }
    return link_opener_(url);
}

}  // namespace kivotos::app
