// Construction and layout of the main window; the status line and the message pane.
#include "app/app_window.hpp"

#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/app_constants.hpp"
#include "app/app_icon.hpp"
#include "app/client_actions.hpp"
#include "app/client_form.hpp"
#include "app/log_kind.hpp"
#include "app/months_tab.hpp"
#include "app/office_form.hpp"
#include "app/pending_tab.hpp"
#include "app/period_tab.hpp"
#include "app/plain_symbols.hpp"
#include "app/qt_strings.hpp"
#include "app/search_tab.hpp"
#include "app/startup_files.hpp"
#include "app/terms.hpp"
#include "app/ui_style.hpp"
#include "app/window_text.hpp"

namespace kivotos::app {

App::App(AppPaths paths, WindowTimings timings, ScheduleClock clock, QWidget* parent)
    : QWidget(parent),
      paths_(std::move(paths)),
      timings_(timings),
      ui_state_read_(load_ui_state(paths_.base_dir)),
      ui_state_(ui_state_read_ ? *ui_state_read_ : nlohmann::json::object()),
      data_(paths_.base_dir) {
    setObjectName(QStringLiteral("main_window"));
    set_app_icon(this, paths_.resource_dir);
    setWindowTitle(QStringLiteral("Kivotos v%1 — Παραστατικά εξόδων myDATA").arg(qs(APP_VERSION)));
    const nlohmann::json& ui_state = ui_state_;
    std::string geometry;
    if (ui_state.contains("geometry") && ui_state["geometry"].is_string())
        geometry = ui_state["geometry"].get<std::string>();
    apply_geometry(geometry);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    build_toolbar(root);
    make_scheduler(std::move(clock));
    build_schedule_row(root);
    build_body(root);
    build_progress(root);
    build_status_and_footer(root);
    use_drawable_symbols(this);

    if (!ui_state_read_)
        say("Δεν διαβάστηκε η κατάσταση του παραθύρου (" + ui_state_read_.error() +
                ") — ανοίγει με τις αρχικές του ρυθμίσεις και δεν αποθηκεύεται.",
            "warn");
    refresh(true);

    drain_timer_ = new QTimer(this);
    drain_timer_->setSingleShot(true);
    connect(drain_timer_, &QTimer::timeout, this, &App::drain);
    drain_timer_->start(timings_.drain_ms);
    refresh_timer_ = new QTimer(this);
    refresh_timer_->setSingleShot(true);
    connect(refresh_timer_, &QTimer::timeout, this, &App::auto_refresh);
    refresh_timer_->start(timings_.auto_refresh_ms);

    if (ui_state.contains("last_client") && ui_state["last_client"].is_string()) {
        const auto last = ui_state["last_client"].get<std::string>();
        if (!last.empty()) select_client(last);
    }
}

App::~App() = default;

namespace {

// The frame a desktop puts around a window (title bar, borders), for the fit before
// the window is shown; once it is, its real frame is used.
constexpr FrameSize FRAME_ALLOWANCE{16, 40};

ScreenArea area_of(const QScreen* screen) {
    if (!screen) return {0, 0, 1 << 15, 1 << 15};
    const QRect r = screen->availableGeometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

}  // namespace

void App::apply_geometry(const std::string& text) {
    auto g = parse_geometry(text);
    if (!g) g = parse_geometry(DEFAULT_GEOMETRY);
    // The screen the window was last on, when it is still there.
    QScreen* on = g->x && g->y ? QGuiApplication::screenAt(QPoint(*g->x, *g->y)) : nullptr;
    if (!on) on = QGuiApplication::primaryScreen();
    fit_to(*g, area_of(on), FRAME_ALLOWANCE);
}

void App::fit_to(const Geometry& wanted, const ScreenArea& area, const FrameSize& frame) {
    const Geometry g = fit_geometry(wanted, area, frame, MIN_WIDTH, MIN_HEIGHT);
    // A screen smaller than the minimum size lowers the minimum, never the reverse.
    setMinimumSize(std::min(MIN_WIDTH, g.width), std::min(MIN_HEIGHT, g.height));
    resize(g.width, g.height);
    move(*g.x, *g.y);
}

void App::keep_inside(const ScreenArea& area, const FrameSize& frame) {
    const QRect outer(pos().x(), pos().y(), width() + frame.width, height() + frame.height);
    if (QRect(area.x, area.y, area.width, area.height).contains(outer)) return;
    fit_to(Geometry{width(), height(), pos().x(), pos().y()}, area, frame);
}

void App::keep_on_its_screen() {
    const QRect outer = frameGeometry();
    keep_inside(area_of(screen()), FrameSize{outer.width() - width(), outer.height() - height()});
}

std::string App::geometry_text() const {
    return format_geometry(Geometry{width(), height(), pos().x(), pos().y()});
}

void App::build_toolbar(QVBoxLayout* root) {
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(10, 8, 10, 8);
    bar->setSpacing(0);
    run_all_button_ = flat_button(QStringLiteral("▶  Κατέβασμα τώρα (όλοι)"), "#1a7f37", "#15682d", "#dddddd",
                                  10, 14, 5, this);
    run_all_button_->setObjectName(QStringLiteral("run_all"));
    stop_button_ = make_stop_button(QStringLiteral("■ Διακοπή"), 10, 14, 5, this);
    stop_button_->setObjectName(QStringLiteral("stop"));
    stop_button_->setAccessibleDescription(QStringLiteral("Διακοπή της εργασίας που τρέχει"));
    stop_button_->setEnabled(false);
    auto* refresh_button = new QPushButton(QStringLiteral("⟳ Ανανέωση"), this);
    refresh_button->setObjectName(QStringLiteral("refresh"));
    auto* new_client = new QPushButton(QStringLiteral("➕ Νέος πελάτης"), this);
    new_client->setObjectName(QStringLiteral("new_client"));
    auto* office = new QPushButton(QStringLiteral("Γραφείο"), this);
    office->setObjectName(QStringLiteral("office"));
    office->setAccessibleDescription(QStringLiteral("Στοιχεία πρόσβασης του γραφείου στο myDATA"));
    auto* data_folder = new QPushButton(QStringLiteral("📂 Φάκελος δεδομένων"), this);
    data_folder->setObjectName(QStringLiteral("data_folder"));
    totals_ = dim_label(QString(), this);
    totals_->setObjectName(QStringLiteral("totals"));
    // Labels whose text changes are named by that text; what they are goes in the description.
    totals_->setAccessibleDescription(QStringLiteral("Σύνολα"));

    bar->addWidget(run_all_button_);
    bar->addSpacing(8);
    bar->addWidget(stop_button_);
    bar->addSpacing(16);
    bar->addWidget(refresh_button);
    bar->addSpacing(8);
    bar->addWidget(new_client);
    bar->addSpacing(8);
    bar->addWidget(office);
    bar->addSpacing(8);
    bar->addWidget(data_folder);
    bar->addStretch(1);
    bar->addWidget(totals_);
    root->addLayout(bar);

    connect(run_all_button_, &QPushButton::clicked, this, &App::run_all);
    connect(stop_button_, &QPushButton::clicked, this, &App::stop_run);
    connect(refresh_button, &QPushButton::clicked, this, [this] { refresh(true); });
    connect(new_client, &QPushButton::clicked, this, [this] { open_client_form(std::nullopt); });
    connect(office, &QPushButton::clicked, this, [this] { open_office_form(); });
    connect(data_folder, &QPushButton::clicked, this,
            [this] { open_external(platform::from_path(paths_.base_dir)); });
}

void App::build_body(QVBoxLayout* root) {
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("panes"));
    splitter->setChildrenCollapsible(false);

    auto* left = new QWidget(splitter);
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 6, 0);
    left_layout->setSpacing(4);
    auto* filter_row = new QHBoxLayout;
    filter_row->setSpacing(6);
    auto* filter_label = new QLabel(QStringLiteral("Αναζήτηση:"), left);
    filter_ = new QLineEdit(left);
    filter_->setObjectName(QStringLiteral("client_filter"));
    filter_->setAccessibleName(QStringLiteral("Αναζήτηση πελάτη"));
    filter_label->setBuddy(filter_);
    filter_row->addWidget(filter_label);
    filter_row->addWidget(filter_, 1);
    left_layout->addLayout(filter_row);
    client_list_ = new QTreeWidget(left);
    client_list_->setObjectName(QStringLiteral("client_list"));
    client_list_->setAccessibleName(QStringLiteral("Λίστα πελατών"));
    client_list_->setColumnCount(4);
    client_list_->setHeaderLabels({QStringLiteral("Πελάτης"), QStringLiteral("PDF"),
                                   QStringLiteral("Εκκρεμή"), QStringLiteral("Πρόσβαση")});
    client_list_->setRootIsDecorated(false);
    client_list_->setUniformRowHeights(true);
    client_list_->setSelectionMode(QAbstractItemView::SingleSelection);
    client_list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The name takes what the number columns leave, so that the list fits its pane with
    // every heading whole and no scroll bar across, also with «Πρόσβαση» shown. The
    // number columns are as wide as their heading or their widest value.
    QHeaderView* header = client_list_->header();
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(40);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    const QFontMetrics metrics(header->font());
    const QStringList widest = {QString(), QStringLiteral("00000"), QStringLiteral("0000"),
                                QStringLiteral("μέσω γραφείου")};
    for (int c = 1; c < 4; ++c) {
        header->setSectionResizeMode(c, QHeaderView::Fixed);
        const int text = std::max(metrics.horizontalAdvance(client_list_->headerItem()->text(c)),
                                  metrics.horizontalAdvance(widest[c]));
        client_list_->setColumnWidth(c,
                                     text + 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin) + 12);
    }
    client_list_->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    client_list_->headerItem()->setTextAlignment(2, Qt::AlignCenter);
    left_layout->addWidget(client_list_, 1);
    connect(filter_, &QLineEdit::textChanged, this, [this] { fill_client_list(); });
    connect(client_list_, &QTreeWidget::itemSelectionChanged, this, &App::on_select);

    auto* right = new QWidget(splitter);
    auto* right_layout = new QVBoxLayout(right);
    right_layout->setContentsMargins(0, 0, 0, 0);
    right_layout->setSpacing(0);
    title_ = new QLabel(QStringLiteral("Διάλεξε πελάτη από τη λίστα"), right);
    title_->setObjectName(QStringLiteral("client_title"));
    title_->setStyleSheet(segoe_ui_css(13, true));
    folder_line_ = dim_label(QString(), right);
    folder_line_->setObjectName(QStringLiteral("client_folder"));
    folder_line_->setAccessibleDescription(QStringLiteral("Φάκελος πελάτη"));
    folder_line_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    right_layout->addWidget(title_);
    right_layout->addWidget(folder_line_);

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 6, 0, 4);
    actions->setSpacing(0);
    download_button_ = new QPushButton(QStringLiteral("▶ Κατέβασμα"), right);
    download_button_->setObjectName(QStringLiteral("run_client"));
    pending_button_ = new QPushButton(QStringLiteral("⭳ Λήψη εκκρεμών"), right);
    pending_button_->setObjectName(QStringLiteral("run_pending"));
    folder_button_ = new QPushButton(QStringLiteral("📂 Φάκελος"), right);
    folder_button_->setObjectName(QStringLiteral("client_folder_button"));
    auto* edit_button = new QPushButton(QStringLiteral("✏️ Στοιχεία"), right);
    edit_button->setObjectName(QStringLiteral("edit_client"));
    delete_button_ = new QPushButton(QStringLiteral("🗑 Διαγραφή"), right);
    delete_button_->setObjectName(QStringLiteral("delete_client"));
    actions->addWidget(download_button_);
    actions->addSpacing(8);
    actions->addWidget(pending_button_);
    actions->addSpacing(8);
    actions->addWidget(folder_button_);
    actions->addSpacing(8);
    actions->addWidget(edit_button);
    actions->addSpacing(8);
    actions->addWidget(delete_button_);
    actions->addStretch(1);
    right_layout->addLayout(actions);
    connect(download_button_, &QPushButton::clicked, this, &App::run_client);
    connect(pending_button_, &QPushButton::clicked, this, &App::run_pending);
    connect(folder_button_, &QPushButton::clicked, this, &App::open_client_folder);
    connect(edit_button, &QPushButton::clicked, this, [this] { open_client_form(current_); });
    connect(delete_button_, &QPushButton::clicked, this, [this] { delete_client(*this); });

    right_layout->addSpacing(6);
    notebook_ = new QTabWidget(right);
    notebook_->setObjectName(QStringLiteral("notebook"));
    notebook_->setAccessibleName(QStringLiteral("Καρτέλες πελάτη"));
    auto* overview = new QWidget(notebook_);
    build_overview(overview);
    notebook_->addTab(overview, QStringLiteral("  Επισκόπηση  "));
    pending_tab_ = new PendingTab(*this, notebook_);
    notebook_->addTab(pending_tab_, QStringLiteral("  Εκκρεμή  "));
    months_tab_ = new MonthsTab(*this, notebook_);
    notebook_->addTab(months_tab_, QStringLiteral("  Ανά μήνα  "));
    search_tab_ = new SearchTab(*this, notebook_);
    notebook_->addTab(search_tab_, QStringLiteral("  Αναζήτηση  "));
    period_tab_ = new PeriodTab(*this, notebook_);
    notebook_->addTab(period_tab_, QStringLiteral("  Άντληση περιόδου  "));
    for (int i = 0; i < notebook_->count(); ++i) notebook_->widget(i)->setContentsMargins(10, 10, 10, 10);
    notebook_->setCurrentIndex(0);
    right_layout->addWidget(notebook_, 1);

    splitter->addWidget(left);
    splitter->addWidget(right);
    // Extra width goes 1:3 to the list and the client view.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 3);
    // Wide enough for a client's name beside its PDF, pending and access columns.
    splitter->setSizes({400, 750});

    auto* body = new QHBoxLayout;
    body->setContentsMargins(10, 0, 10, 4);
    body->addWidget(splitter);
    root->addLayout(body, 1);
}

void App::build_overview(QWidget* tab) {
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* cards = new QHBoxLayout;
    cards->setSpacing(10);
    auto make_card = [&](const QString& heading, const char* name) {
        auto* frame = new QGroupBox(heading, tab);
        auto* inner = new QVBoxLayout(frame);
        inner->setContentsMargins(10, 10, 10, 10);
        auto* value = new QLabel(QStringLiteral("—"), frame);
        value->setObjectName(QLatin1String(name));
        value->setAccessibleDescription(heading);
        value->setStyleSheet(segoe_ui_css(18, true));
        inner->addWidget(value);
        cards->addWidget(frame, 1);
        return value;
    };
    card_total_ = make_card(QStringLiteral("Σύνολο PDF"), "card_total");
    card_today_ = make_card(QStringLiteral("Κατέβηκαν σήμερα"), "card_today");
    card_pending_ = make_card(QStringLiteral("Εκκρεμή"), "card_pending");
    layout->addLayout(cards);
    layout->addSpacing(12);
    info_text_ = new QLabel(tab);
    info_text_->setObjectName(QStringLiteral("info_text"));
    info_text_->setAccessibleDescription(QStringLiteral("Στοιχεία πελάτη"));
    info_text_->setWordWrap(true);
    info_text_->setMaximumWidth(640);
    info_text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    info_text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(info_text_);
    for (auto*& line : last_run_lines_) {
        // Named by the text it shows; what it is goes in the description.
        line = new QLabel(tab);
        line->setObjectName(line == last_run_lines_.front() ? QStringLiteral("last_run_text")
                                                            : QStringLiteral("last_retry_text"));
        line->setAccessibleDescription(QStringLiteral("Τελευταία λήψη"));
        line->setWordWrap(true);
        line->setMaximumWidth(640);
        line->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        line->setContentsMargins(0, 6, 0, 0);
        line->hide();
        layout->addWidget(line);
    }
    layout->addSpacing(16);
    auto* reset_row = new QHBoxLayout;
    reset_row->setSpacing(10);
    reset_button_ = new QPushButton(QStringLiteral("🔄 Μηδενισμός συγχρονισμού"), tab);
    reset_button_->setObjectName(QStringLiteral("reset_sync"));
    auto* hint = dim_label(
        QStringLiteral("Ξαναδιαβάζει τον πελάτη από την ημερομηνία έναρξης. Τα PDF ΔΕΝ σβήνονται."), tab);
    hint->setWordWrap(true);
    hint->setMaximumWidth(430);
    reset_row->addWidget(reset_button_);
    reset_row->addWidget(hint, 1);
    layout->addLayout(reset_row);
    layout->addStretch(1);
    connect(reset_button_, &QPushButton::clicked, this, [this] { reset_client_sync(*this); });
}

void App::build_progress(QVBoxLayout* root) {
    auto* frame = new QGroupBox(QStringLiteral("Πρόοδος"), this);
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(10, 6, 10, 6);
    inner->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    bar_ = new QProgressBar(frame);
    bar_->setObjectName(QStringLiteral("progress_bar"));
    bar_->setAccessibleName(QStringLiteral("Πρόοδος εργασίας"));
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    counts_ = new QLabel(frame);
    counts_->setObjectName(QStringLiteral("counts"));
    counts_->setAccessibleDescription(QStringLiteral("Μετρητής προόδου"));
    counts_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    counts_->setStyleSheet(segoe_ui_css(9, true));
    counts_->setMinimumWidth(counts_->fontMetrics().averageCharWidth() * 22);
    row->addWidget(bar_, 1);
    row->addWidget(counts_);
    inner->addLayout(row);
    pane_ = new QTextEdit(frame);
    pane_->setObjectName(QStringLiteral("message_pane"));
    pane_->setAccessibleName(QStringLiteral("Μηνύματα"));
    pane_->setReadOnly(true);
    pane_->setLineWrapMode(QTextEdit::WidgetWidth);
    pane_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    pane_->setStyleSheet(segoe_ui_css(9));
    pane_->setFixedHeight(pane_->fontMetrics().lineSpacing() * 7 + 10);
    // Read-only, but reachable by Tab so its text can be selected and copied.
    pane_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    pane_->setTabChangesFocus(true);
    inner->addWidget(pane_);
    auto* holder = new QHBoxLayout;
    holder->setContentsMargins(10, 0, 10, 4);
    holder->addWidget(frame);
    root->addLayout(holder);
}

void App::build_status_and_footer(QVBoxLayout* root) {
    status_ = new QLabel(QStringLiteral("Έτοιμο."), this);
    status_->setObjectName(QStringLiteral("status_line"));
    // Named by its text, so that Qt announces each new message (a name change).
    status_->setAccessibleDescription(QStringLiteral("Γραμμή κατάστασης"));
    status_->setContentsMargins(10, 4, 10, 4);
    status_->setStyleSheet(QStringLiteral("color: %1;").arg(qs(STATUS_DEFAULT_COLOR)));
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    root->addWidget(status_);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(10, 3, 10, 3);
    footer->setSpacing(0);
    const QString small = QStringLiteral("color: #aaaaaa; ") + segoe_ui_css(7);
    auto* powered = new QLabel(QStringLiteral("Powered by"), this);
    powered->setStyleSheet(small);
    footer->addWidget(powered);
    const auto logo_path = qs(platform::from_path(paths_.resource_dir / "logo.png"));
    QPixmap logo;
    if (QFile::exists(logo_path) && logo.load(logo_path)) {
        auto* image = new QLabel(this);
        image->setPixmap(logo);
        image->setContentsMargins(3, 0, 3, 0);
        image->setAccessibleName(QStringLiteral("Λογότυπο"));
        footer->addWidget(image);
    } else {
        footer->addSpacing(3);
    }
    auto* credit = new QLabel(QStringLiteral("Qt · libcurl · ICU · poppler · libxlsxwriter"), this);
    credit->setStyleSheet(small);
    footer->addWidget(credit);
    footer->addStretch(1);
    auto* version = new QLabel(QStringLiteral("v%1").arg(qs(APP_VERSION)), this);
    version->setStyleSheet(small);
    version->setContentsMargins(8, 0, 8, 0);
    footer->addWidget(version);
    auto* terms = new QPushButton(QStringLiteral("Όροι χρήσης"), this);
    terms->setObjectName(QStringLiteral("terms_link"));
    terms->setFlat(true);
    terms->setCursor(Qt::PointingHandCursor);
    terms->setStyleSheet(QStringLiteral("QPushButton { color: #4477aa; %1"
                                        " text-decoration: underline; border: none; padding: 0; }")
                             .arg(segoe_ui_css(7)));
    footer->addWidget(terms);
    root->addLayout(footer);
    connect(terms, &QPushButton::clicked, this, [this] { show_terms(this); });
}

void App::open_client_form(const std::optional<std::string>& name) {
    auto* form = new ClientForm(*this, name);
    form->show();
    form->raise();
    form->activateWindow();
}

void App::open_office_form() {
    auto* form = new OfficeForm(*this);
    form->show();
    form->raise();
    form->activateWindow();
}

void App::say(const std::string& message, const std::string& kind) {
    status_->setText(qs(message));
    status_->setStyleSheet(QStringLiteral("color: %1;").arg(qs(log_color(kind))));
    status_kind_ = kind;
}

void App::log(const std::string& message, std::optional<std::string> kind) {
    const std::string used = kind ? *kind : std::string(log_kind(message));
    QTextCursor cursor(pane_->document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    if (!used.empty()) format.setForeground(QColor(qs(log_color(used))));
    cursor.insertText(qs(message) + QLatin1Char('\n'), format);
    pane_->verticalScrollBar()->setValue(pane_->verticalScrollBar()->maximum());
}

QString App::status_text() const {
    return status_->text();
}
QString App::counts_text() const {
    return counts_->text();
}
QString App::message_pane_text() const {
    return pane_->toPlainText();
}
QString App::totals_text() const {
    return totals_->text();
}

void App::closeEvent(QCloseEvent* event) {
    if (on_close())
        event->accept();
    else
        event->ignore();
}

}  // namespace kivotos::app
