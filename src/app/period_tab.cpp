#include "app/period_tab.hpp"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <ctime>

#include "app/app_window.hpp"
#include "app/job_commands.hpp"
#include "app/ui_style.hpp"
#include "common/dates.hpp"
#include "common/strings.hpp"
#include "common/worker_events.hpp"
#include "common/worker_options.hpp"

namespace kivotos::app {

PeriodRequest period_options(const std::string& client, const std::string& from_text,
                             const std::string& to_text, bool skip_existing, bool report_only) {
    PeriodRequest request;
    const auto from = parse_date(from_text);
    const auto to = parse_date(to_text);
    if (!from || !to) {
        request.error = "Οι ημερομηνίες θέλουν μορφή ΗΗ/ΜΜ/ΕΕΕΕ (π.χ. 01/08/2026).";
        return request;
    }
    if (*from > *to) {
        request.error = "Η ημερομηνία «Από» είναι μετά την «Έως».";
        return request;
    }
    request.options = {client_option(client), "--from", trim(from_text), "--to", trim(to_text)};
    if (skip_existing) request.options.push_back("--skip-existing");
    if (report_only) request.options.push_back("--report-only");
    return request;
}

std::pair<std::string, std::string> default_period_fields(std::chrono::system_clock::time_point now) {
    const std::tm tm = local_tm(now);
    char first[48];
    char today[48];
    std::snprintf(first, sizeof first, "01/%02d/%04d", tm.tm_mon + 1, tm.tm_year + 1900);
    std::snprintf(today, sizeof today, "%02d/%02d/%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
    return {first, today};
}

PeriodTab::PeriodTab(App& app, QWidget* parent, std::chrono::system_clock::time_point now)
    : QWidget(parent), app_(app) {
    setObjectName(QStringLiteral("period_tab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    const auto [first, today] = default_period_fields(now);
    auto* from_label = new QLabel(QStringLiteral("Από (ΗΗ/ΜΜ/ΕΕΕΕ):"), this);
    from_ = new QLineEdit(QString::fromStdString(first), this);
    from_->setObjectName(QStringLiteral("period_from"));
    from_->setAccessibleName(QStringLiteral("Από"));
    auto* to_label = new QLabel(QStringLiteral("Έως:"), this);
    to_ = new QLineEdit(QString::fromStdString(today), this);
    to_->setObjectName(QStringLiteral("period_to"));
    to_->setAccessibleName(QStringLiteral("Έως"));
    const int width14 = from_->fontMetrics().averageCharWidth() * 14 + 12;
    from_->setFixedWidth(width14);
    to_->setFixedWidth(width14);
    from_label->setBuddy(from_);
    to_label->setBuddy(to_);
    grid->addWidget(from_label, 0, 0, Qt::AlignLeft);
    grid->addWidget(from_, 0, 1);
    grid->addWidget(to_label, 0, 2, Qt::AlignLeft);
    grid->addWidget(to_, 0, 3);
    skip_ = new QCheckBox(QStringLiteral("Παράλειψη όσων υπάρχουν ήδη"), this);
    skip_->setObjectName(QStringLiteral("period_skip"));
    skip_->setChecked(true);
    grid->addWidget(skip_, 1, 0, 1, 4);
    grid->setColumnStretch(4, 1);
    layout->addLayout(grid);
    layout->addSpacing(10);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    run_ = new QPushButton(QStringLiteral("⭳ Κατέβασμα PDF + Αναφορά"), this);
    run_->setObjectName(QStringLiteral("period_run"));
    report_ = new QPushButton(QStringLiteral("📊 Μόνο αναφορά"), this);
    report_->setObjectName(QStringLiteral("period_report"));
    stop_ = make_stop_button(QStringLiteral("■ Διακοπή"), 9, 10, 3, this);
    stop_->setObjectName(QStringLiteral("period_stop"));
    // Named by its visible text like the toolbar's; the description tells them apart.
    stop_->setAccessibleDescription(QStringLiteral("Διακοπή άντλησης περιόδου"));
    stop_->setEnabled(false);
    buttons->addWidget(run_);
    buttons->addSpacing(8);
    buttons->addWidget(report_);
    buttons->addSpacing(8);
    buttons->addWidget(stop_);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addSpacing(10);
    auto* hint = dim_label(
        QStringLiteral("Η αναφορά αποθηκεύεται στον φάκελο του πελάτη με όνομα "
                       "ΕΛΕΓΧΟΣ_ΠΕΡΙΟΔΟΥ_{πελάτης}_{από}_εως_{έως}.xlsx, μία για κάθε μήνα. Η πρόοδος "
                       "φαίνεται στο κάτω μέρος του παραθύρου."),
        this);
    hint->setWordWrap(true);
    hint->setMaximumWidth(700);
    layout->addWidget(hint);
    layout->addStretch(1);

    connect(run_, &QPushButton::clicked, this, [this] { run_period(false); });
    connect(report_, &QPushButton::clicked, this, [this] { run_period(true); });
    connect(stop_, &QPushButton::clicked, this, [this] { app_.stop_run(); });
}

void PeriodTab::set_run_enabled(bool enabled) {
    run_->setEnabled(enabled);
    report_->setEnabled(enabled);
}

void PeriodTab::set_stop_enabled(bool enabled) {
    stop_->setEnabled(enabled);
}

void PeriodTab::run_period(bool report_only) {
    const auto& client = app_.current_client();
    if (!client) return;
    if (app_.busy()) return;
    const std::string from = from_->text().toStdString();
    const std::string to = to_->text().toStdString();
    auto request = period_options(*client, from, to, skip_->isChecked(), report_only);
    if (!request.error.empty()) {
        app_.say(request.error, "err");
        return;
    }
    set_stop_enabled(true);
    app_.start(request.options, std::string(event::KIND_PERIOD),
               "Άντληση περιόδου " + from + " – " + to + " για «" + *client + "»…",
               std::string(PERIOD_DOWNLOAD_OPTION));
}

}  // namespace kivotos::app
