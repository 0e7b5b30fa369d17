/*
 * Shows one client's index as a searchable list and lets the user open, export or rebuild from it.
 * A search empties the old rows, has search_client_index fill the model's table inside a model
 * reset, then turns the outcome into a status line and a count. Only a search that succeeds
 * records its client and folder, and the open and export actions take their paths from that
 * record, not from the client currently chosen. The model answers the view cell by cell and keeps
 * what it learned about PDF files on disk until the next refill.
 */
#include "app/search_tab.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <system_error>

#include "app/app_window.hpp"
#include "app/period_tab.hpp"
#include "app/qt_strings.hpp"
#include "app/search_logic.hpp"
#include "app/ui_style.hpp"
#include "common/worker_events.hpp"
#include "common/worker_options.hpp"
#include "period_download/amounts.hpp"
#include "platform/platform.hpp"

namespace kivotos::app {
namespace fs = std::filesystem;

namespace {

// Pixels, in the order of SearchColumn, as are the titles below; a new column needs an entry in
// both arrays and a case in data().
constexpr int COLUMN_WIDTHS[SEARCH_COLUMNS] = {85, 85, 230, 55, 90, 90, 45, 140};
const char* const COLUMN_TITLES[SEARCH_COLUMNS] = {
    "Ημ/νία", "ΑΦΜ", "Επωνυμία εκδότη", "Τύπος", "Σειρά/ΑΑ", "Σύνολο", "PDF", "MARK"};

}  // namespace

// `fill` runs synchronously between the begin and end of the reset, so the view drops its old
// indexes and selection and does not read a half-filled table. When refill returns, whatever
// `fill` stored through its captures is ready to use.
void SearchResultModel::refill(const std::function<void(index::IndexTable&, MadeFromXml&)>& fill,
                               fs::path client_dir) {
    beginResetModel();
    rows_.clear();
    made_from_xml_.clear();
    fill(rows_, made_from_xml_);
    client_dir_ = std::move(client_dir);
    // Sized after `fill`, since the row count is not known before; data() indexes this vector by
    // row, so it must match rows_ in length. With 3 hits it becomes {-1, -1, -1}.
    pdf_exists_.assign(rows_.size(), -1);
    endResetModel();
}

// A refill that adds nothing: the two tables stay empty and the folder becomes an empty path, with
// the view told through the same reset.
void SearchResultModel::clear() {
    refill([](index::IndexTable&, MadeFromXml&) {}, {});
}

// The list is flat. A tree view also asks for the children of a row, and 0 for a valid parent
// keeps it from treating rows as branches.
int SearchResultModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int SearchResultModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : SEARCH_COLUMNS;
}

QVariant SearchResultModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const auto r = static_cast<size_t>(index.row());
    // Answered before any field is looked up, as alignment depends on the column alone.
    if (role == Qt::TextAlignmentRole) {
        if (index.column() == COLUMN_NAME) return int(Qt::AlignLeft | Qt::AlignVCenter);
        if (index.column() == COLUMN_GROSS) return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignCenter);
    }
    // The result of column_of is dereferenced unchecked, so `key` must be a column name the index
    // knows.
    auto field = [&](std::string_view key) { return rows_.field(r, *index::column_of(key)); };
    // The set is searched for the PDF column alone; the other cells skip the lookup and the string
    // it needs. A MARK in the set does not prove that the file is still there, so the uses below
    // ask pdf_exists as well.
    const bool made = index.column() == COLUMN_PDF && made_from_xml_.contains(std::string(field("mark")));
    if (role == Qt::ToolTipRole && made && pdf_exists(r))
        return QStringLiteral(
            "PDF φτιαγμένο από το ηλεκτρονικό παραστατικό (XML), αφού ο πάροχος δεν έδωσε PDF");
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    switch (index.column()) {
        case COLUMN_DATE:
            return qs(field("date"));
        case COLUMN_AFM:
            return qs(field("afm"));
        case COLUMN_NAME:
            return qs(display_name(field("name")));
        case COLUMN_TYPE:
            return qs(field("type"));
        case COLUMN_NUMBER:
            return qs(series_and_number(field("series"), field("aa")));
        case COLUMN_GROSS:
            return qs(period::gr_num(field("gross")));
        case COLUMN_PDF:
            // Screen readers get words in place of the "✔*" that pdf_mark gives for the same case.
            if (role == Qt::AccessibleTextRole && made && pdf_exists(r))
                return QStringLiteral("✔ φτιαγμένο από το XML");
            return qs(pdf_mark(pdf_exists(r), made));
        case COLUMN_MARK:
            return qs(field("mark"));
    }
    return {};
}

// The answer is kept per row until the next refill, so repainting does not touch the disk again. A
// PDF that arrives after its row was tested shows in the column after the next search.
bool SearchResultModel::pdf_exists(std::size_t r) const {
    auto& known = pdf_exists_[r];
    if (known < 0) {
        std::error_code ec;
        // The error_code overload does not throw; a path that cannot be tested gives false and is
        // remembered as 0, the same as a missing file.
        known = fs::exists(index::pdf_path(client_dir_, rows_.row(r)), ec) ? 1 : 0;
    }
    return known != 0;
}

QVariant SearchResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= SEARCH_COLUMNS) return {};
    if (role == Qt::DisplayRole) return QString::fromUtf8(COLUMN_TITLES[section]);
    if (role == Qt::TextAlignmentRole) return int(section == COLUMN_NAME ? Qt::AlignLeft : Qt::AlignCenter);
    return {};
}

// Builds the filter fields, the buttons, the list and its actions from top to bottom, then
// connects the buttons. The widgets have this tab as parent, so Qt deletes them with it and the
// raw member pointers stay valid for its lifetime.
SearchTab::SearchTab(App& app, QWidget* parent) : QWidget(parent), app_(app) {
    setObjectName(QStringLiteral("search_tab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    // Makes one filter field; Enter in any of the four runs the search. The width follows the
    // font: with an average character of 7 pixels, 13 characters give 7 * 13 + 12 = 103.
    auto entry = [this](const char* name, const QString& accessible, int chars) {
        auto* field = new QLineEdit(this);
        field->setObjectName(QLatin1String(name));
        field->setAccessibleName(accessible);
        field->setFixedWidth(field->fontMetrics().averageCharWidth() * chars + 12);
        connect(field, &QLineEdit::returnPressed, this, &SearchTab::run_search);
        return field;
    };
    from_ = entry("search_from", QStringLiteral("Από"), 13);
    to_ = entry("search_to", QStringLiteral("Έως"), 13);
    afm_ = entry("search_afm", QStringLiteral("ΑΦΜ εκδότη"), 13);
    text_ = entry("search_text", QStringLiteral("Κείμενο"), 30);
    auto label = [this, grid](const QString& text, QLineEdit* buddy, int row, int column) {
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy);
        grid->addWidget(l, row, column, Qt::AlignLeft);
    };
    label(QStringLiteral("Από (ΗΗ/ΜΜ/ΕΕΕΕ):"), from_, 0, 0);
    grid->addWidget(from_, 0, 1);
    label(QStringLiteral("Έως:"), to_, 0, 2);
    grid->addWidget(to_, 0, 3);
    label(QStringLiteral("ΑΦΜ εκδότη:"), afm_, 1, 0);
    grid->addWidget(afm_, 1, 1);
    label(QStringLiteral("Κείμενο:"), text_, 1, 2);
    grid->addWidget(text_, 1, 3);
    grid->addWidget(dim_label(QStringLiteral("(επωνυμία, σειρά, αριθμός, MARK ή περιγραφή γραμμής)"), this),
                    2, 3);
    // Column 4 holds no widget and takes the spare width, so the fields stay together at the left.
    grid->setColumnStretch(4, 1);
    layout->addLayout(grid);
    layout->addSpacing(8);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    auto* search = new QPushButton(QStringLiteral("🔍 Αναζήτηση"), this);
    search->setObjectName(QStringLiteral("search_run"));
    auto* clear = new QPushButton(QStringLiteral("🧹 Καθαρισμός"), this);
    clear->setObjectName(QStringLiteral("search_clear"));
    // Kept as a member, unlike the other buttons, because set_job_controls_enabled switches it.
    build_ =
        new QPushButton(QStringLiteral("🧱 Χτίσιμο ευρετηρίου (από myDATA)"), this);
    build_->setObjectName(QStringLiteral("search_build"));
    count_ = dim_label(QString(), this);
    count_->setObjectName(QStringLiteral("search_count"));
    count_->setAccessibleDescription(QStringLiteral("Αποτελέσματα αναζήτησης"));
    buttons->addWidget(search);
    buttons->addSpacing(8);
    buttons->addWidget(clear);
    buttons->addSpacing(8);
    buttons->addWidget(build_);
    buttons->addSpacing(10);
    buttons->addWidget(count_);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addSpacing(6);

    model_ = new SearchResultModel(this);
    view_ = new QTreeView(this);
    view_->setObjectName(QStringLiteral("search_results"));
    view_->setAccessibleName(QStringLiteral("Αποτελέσματα"));
    view_->setModel(model_);
    view_->setRootIsDecorated(false);
    // Lets the view take one row's height for the whole list instead of measuring row by row,
    // which matters for large results.
    view_->setUniformRowHeights(true);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Must follow setModel: the header has no sections to size until a model supplies the columns.
    for (int c = 0; c < SEARCH_COLUMNS; ++c) view_->setColumnWidth(c, COLUMN_WIDTHS[c]);
    layout->addWidget(view_, 1);
    layout->addSpacing(6);
    // The clicked index is dropped; open_search_hit works from the selection, as it does for the
    // button.
    connect(view_, &QTreeView::doubleClicked, this, [this] { open_search_hit(); });

    auto* actions = new QHBoxLayout;
    actions->setSpacing(0);
    auto* open_pdf = new QPushButton(QStringLiteral("📄 Άνοιγμα PDF"), this);
    open_pdf->setObjectName(QStringLiteral("search_open_pdf"));
    auto* open_link = new QPushButton(QStringLiteral("🔗 Άνοιγμα link"), this);
    open_link->setObjectName(QStringLiteral("search_open_link"));
    auto* open_folder = new QPushButton(QStringLiteral("📂 Φάκελος"), this);
    open_folder->setObjectName(QStringLiteral("search_open_folder"));
    auto* export_button = new QPushButton(QStringLiteral("📊 Εξαγωγή σε Excel"), this);
    export_button->setObjectName(QStringLiteral("search_export"));
    actions->addWidget(open_pdf);
    actions->addSpacing(8);
    actions->addWidget(open_link);
    actions->addSpacing(8);
    actions->addWidget(open_folder);
    actions->addSpacing(8);
    actions->addWidget(export_button);
    actions->addStretch(1);
    layout->addLayout(actions);
    layout->addSpacing(8);
    auto* hint = dim_label(
        QStringLiteral(
            "Διπλό κλικ = άνοιγμα του PDF. Στήλη PDF: ✔ υπάρχει τοπικά, ✔* φτιαγμένο από το ηλεκτρονικό "
            "παραστατικό (XML), — δεν έχει κατέβει (δοκίμασε «Άνοιγμα link»). Για παραστατικά που κατέβηκαν "
            "πριν υπάρξει το ευρετήριο, συμπλήρωσε "
            "Από/Έως και πάτα μία φορά «Χτίσιμο ευρετηρίου»."),
        this);
    hint->setWordWrap(true);
    hint->setMaximumWidth(700);
    layout->addWidget(hint);

    connect(search, &QPushButton::clicked, this, &SearchTab::run_search);
    connect(clear, &QPushButton::clicked, this, &SearchTab::clear_search);
    connect(build_, &QPushButton::clicked, this, &SearchTab::build_index);
    connect(open_pdf, &QPushButton::clicked, this, &SearchTab::open_search_hit);
    connect(open_link, &QPushButton::clicked, this, &SearchTab::open_search_link);
    connect(open_folder, &QPushButton::clicked, this, &SearchTab::open_search_folder);
    connect(export_button, &QPushButton::clicked, this, &SearchTab::export_search);
}

QString SearchTab::count_text() const {
    return count_->text();
}

// Without a recorded search there is nothing to empty. No client at all (nullopt) also differs
// from a recorded one and empties the list; the filter texts stay for the next client.
void SearchTab::client_changed(const std::optional<std::string>& client) {
    if (results_client_ && client != results_client_) {
        clear_results();
        count_->clear();
    }
}

// Building the index is the one action here that starts a job; searching, opening and exporting
// stay available while a job runs.
void SearchTab::set_job_controls_enabled(bool enabled) {
    build_->setEnabled(enabled);
}

// Rows, client and folder go together, so that rows of one client cannot be paired with the folder
// of another.
void SearchTab::clear_results() {
    model_->clear();
    results_client_.reset();
    results_dir_.clear();
}

void SearchTab::run_search() {
    // Emptied before any check, so each early return below leaves no rows from the previous search
    // and nothing to export.
    clear_results();
    const auto& client = app_.current_client();
    if (!client) {
        app_.say("Διάλεξε πρώτα πελάτη από τη λίστα.", "warn");
        return;
    }
    const auto dir = app_.data().client_dir(*client);
    SearchOutcome outcome;
    // `outcome` is filled by the time refill returns. The MARK set is moved out to the model,
    // while status, total and error stay behind for the messages below.
    model_->refill(
        [&](index::IndexTable& hits, MadeFromXml& made) {
            outcome = search_client_index(dir, from_->text().toStdString(), to_->text().toStdString(),
                                          afm_->text().toStdString(), text_->text().toStdString(), hits);
            made = std::move(outcome.made_from_xml);
        },
        dir);
    if (outcome.status == SearchOutcome::Status::unreadable) {
        count_->clear();
        app_.say("Δεν διαβάστηκε το " + std::string(index::INDEX_FILENAME) + " του «" + *client + "» (" +
                     outcome.error + ") — η αναζήτηση δεν έγινε.",
                 "err");
        return;
    }
    if (outcome.status == SearchOutcome::Status::no_index) {
        count_->clear();
        app_.say("Ο «" + *client +
                     "» δεν έχει ακόμη ευρετήριο — πάτα «🧱 Χτίσιμο "
                     "ευρετηρίου» "
                     "ή "
                     "κάνε "
                     "ένα "
                     "κατέβασμα.",
                 "warn");
        return;
    }
    if (outcome.status == SearchOutcome::Status::bad_dates) {
        app_.say("Οι ημερομηνίες θέλουν μορφή ΗΗ/ΜΜ/ΕΕΕΕ (π.χ. 01/08/2026).", "err");
        return;
    }
    const size_t found = model_->rows().size();
    // Reached by a search with zero hits too. From here results_client_ holds its own copy, which
    // client_changed compares with the newly chosen client.
    results_client_ = client;
    results_dir_ = dir;
    // 3 hits in an index of 120 rows read "3 από 120 στο ευρετήριο".
    count_->setText(QStringLiteral("%1 από %2 στο ευρετήριο").arg(found).arg(outcome.total));
    if (found > 0)
        app_.say("Βρέθηκαν " + std::to_string(found) + " παραστατικά.", "ok");
    else
        app_.say("Κανένα παραστατικό με αυτά τα κριτήρια.", "warn");
}

void SearchTab::clear_search() {
    from_->clear();
    to_->clear();
    afm_->clear();
    text_->clear();
    clear_results();
    count_->clear();
}

// Several rows can be selected but the open actions take one: the topmost. Gives nullopt when
// nothing is selected.
std::optional<index::IndexRow> SearchTab::selected_row() const {
    const auto selected = view_->selectionModel()->selectedRows();
    int top = -1;
    // selectedRows promises no order by position, so the smallest row number is searched for: rows
    // 7, 2 and 5 give 2.
    for (const auto& index : selected)
        if (top < 0 || index.row() < top) top = index.row();
    if (top < 0 || top >= static_cast<int>(model_->rows().size())) return std::nullopt;
    return model_->rows().row(static_cast<size_t>(top));
}

void SearchTab::open_search_hit() {
    const auto row = selected_row();
    if (!row) {
        app_.say("Διάλεξε πρώτα ένα παραστατικό από τη λίστα.", "warn");
        return;
    }
    const auto file = index::pdf_path(results_dir_, *row);
    std::error_code ec;
    // Asks the disk again instead of the model's remembered answer, so a PDF downloaded since the
    // search opens even while its column still shows "—".
    if (fs::exists(file, ec)) {
        app_.open_external(platform::from_path(file));
        return;
    }
    std::string message = "Το PDF δεν υπάρχει τοπικά (" + platform::from_path(file.filename()) + ").";
    if (!row->url.empty()) message += " Δοκίμασε «🔗 Άνοιγμα link».";
    app_.say(message, "warn");
}

void SearchTab::open_search_link() {
    const auto row = selected_row();
    if (!row) {
        app_.say("Διάλεξε πρώτα ένα παραστατικό από τη λίστα.", "warn");
        return;
    }
    if (row->url.empty()) {
        app_.say("Αυτό το παραστατικό δεν έχει link από τον εκδότη.", "warn");
        return;
    }
    // The success text depends on open_link returning true; on false this method adds no message.
    if (app_.open_link(row->mark, row->url)) app_.say("Το link άνοιξε στον browser.", "info");
}

// Works for a document whose PDF has not been downloaded: its folder is created if needed and then
// opened.
void SearchTab::open_search_folder() {
    const auto row = selected_row();
    if (!row) {
        app_.say("Διάλεξε πρώτα ένα παραστατικό από τη λίστα.", "warn");
        return;
    }
    const auto folder = index::pdf_path(results_dir_, *row).parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    // A folder that already exists is no error for create_directories; `ec` is set when the folder
    // could not be made.
    if (ec) return;
    app_.open_external(platform::from_path(folder));
}

// Exports the whole result list, whatever is selected, into the folder of the client that was
// searched.
void SearchTab::export_search() {
    if (model_->rows().empty() || !results_client_) {
        app_.say("Δεν υπάρχουν αποτελέσματα για εξαγωγή.", "warn");
        return;
    }
    std::error_code ec;
    // `ec` is not examined here; the result of the write below decides what the user is told.
    fs::create_directories(results_dir_, ec);
    // The name carries the time to the minute, so exports for one client at 09:05:10 and 09:05:50
    // aim at the same file.
    const auto file = results_dir_ /
                      platform::to_path(export_file_name(*results_client_, std::chrono::system_clock::now()));
    if (const auto written = write_search_export(file, model_->rows(), results_dir_, model_->made_from_xml());
        !written.ok()) {
        app_.say(export_failure_message(file, written), "err");
        return;
    }
    app_.say("Η εξαγωγή αποθηκεύτηκε: " + platform::from_path(file.filename()), "ok");
    app_.open_external(platform::from_path(file));
}

// Runs the index build as a period job without PDF downloads, over the dates typed in this tab's
// filter fields. The client and busy tests are repeated here because the method is public and can
// be called without the button.
void SearchTab::build_index() {
    const auto& client = app_.current_client();
    if (!client) return;
    if (app_.busy()) return;
    const std::string from = from_->text().toStdString();
    const std::string to = to_->text().toStdString();
    auto request = index_build_options(*client, from, to);
    if (!request.error.empty()) {
        app_.say(request.error, "err");
        return;
    }
    // The job is of the period kind, so its stop control is the period tab's. It is switched on
    // after the last early return, so rejected dates do not leave it enabled with no job started.
    app_.period_tab()->set_stop_enabled(true);
    app_.start(request.options, std::string(event::KIND_PERIOD),
               "Χτίσιμο ευρετηρίου " + from + " – " + to + " για «" + *client + "» (χωρίς λήψη PDF)…",
               std::string(PERIOD_DOWNLOAD_OPTION));
}

}  // namespace kivotos::app
