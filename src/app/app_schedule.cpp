// The window's part of the daily automatic download, of the start at sign-in and of the
// structured e-invoice: the settings row, the Qt timer behind the schedule, and the
// window state file.
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "app/app_constants.hpp"
#include "app/app_window.hpp"
#include "app/qt_strings.hpp"
#include "app/startup_files.hpp"
#include "app/structured_setting.hpp"
#include "office/registry_update.hpp"
#include "platform/sign_in_start.hpp"

namespace kivotos::app {
namespace {

class QtRepeatingTimer : public RepeatingTimer {
public:
    void start(std::chrono::milliseconds every, std::function<void()> tick) override {
        QObject::connect(&timer_, &QTimer::timeout, std::move(tick));
        timer_.start(every);
    }

private:
    QTimer timer_;
};

const std::vector<std::string>& sign_in_arguments() {
    static const std::vector<std::string> arguments = {std::string(START_MINIMIZED_OPTION)};
    return arguments;
}

}  // namespace

void App::make_scheduler(ScheduleClock clock) {
    AutoDownloadScheduler::Hooks hooks;
    hooks.job_running = [this] { return running(); };
    hooks.start_download = [this](const std::string& why) { (void)start_daily_run(why); };
    hooks.note = [this](const std::string& text) { log(text, "info"); };
    hooks.save = [this] { save_window_state(); };
    hooks.claim_day = [this](const Date& day) { return write_window_state(day); };
    auto timer = clock.make_timer ? clock.make_timer() : std::make_unique<QtRepeatingTimer>();
    scheduler_ = std::make_unique<AutoDownloadScheduler>(
        read_auto_download(ui_state_), clock.now ? std::move(clock.now) : MomentClock(local_moment_now),
        std::move(timer), std::move(hooks));
}

void App::build_schedule_row(QVBoxLayout* root) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(10, 0, 10, 6);
    row->setSpacing(6);
    const AutoDownloadSettings& settings = scheduler_->state().settings;
    auto_download_box_ = new QCheckBox(QStringLiteral("Αυτόματη λήψη κάθε μέρα στις"), this);
    auto_download_box_->setObjectName(QStringLiteral("auto_download"));
    auto_download_box_->setAccessibleDescription(
        QStringLiteral("Κατέβασμα όλων των πελατών κάθε μέρα, στην ώρα που ορίζεται δίπλα"));
    auto_download_box_->setChecked(settings.enabled);
    // A plain entry that lets only HH:MM in, read by the same rule as the state file.
    auto_download_time_ = new QLineEdit(qs(format_time_of_day(settings.minute)), this);
    auto_download_time_->setObjectName(QStringLiteral("auto_download_time"));
    auto_download_time_->setAccessibleName(QStringLiteral("Ώρα αυτόματης λήψης (ΩΩ:ΛΛ)"));
    auto_download_time_->setPlaceholderText(QStringLiteral("ΩΩ:ΛΛ"));
    auto_download_time_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("([01][0-9]|2[0-3]):[0-5][0-9]")), auto_download_time_));
    auto_download_time_->setMaxLength(5);
    auto_download_time_->setFixedWidth(
        auto_download_time_->fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + 24);
    auto_download_time_->installEventFilter(this);
#ifdef Q_OS_WIN
    const QString sign_in_text = QStringLiteral("Άνοιγμα με την είσοδο στα Windows");
#else
    const QString sign_in_text = QStringLiteral("Άνοιγμα με την είσοδο στο σύστημα");
#endif
    sign_in_box_ = new QCheckBox(sign_in_text, this);
    sign_in_box_->setObjectName(QStringLiteral("start_at_sign_in"));
    sign_in_box_->setAccessibleDescription(QStringLiteral("Το παράθυρο ανοίγει ελαχιστοποιημένο"));
    sign_in_box_->setChecked(platform::sign_in_start_registered(paths_.executable, sign_in_arguments()));
    structured_box_ =
        new QCheckBox(QStringLiteral("Και το ηλεκτρονικό παραστατικό (XML) δίπλα στο PDF"), this);
    structured_box_->setObjectName(QStringLiteral("structured_documents"));
    structured_box_->setAccessibleDescription(QStringLiteral(
        "Φυλάει το δομημένο παραστατικό (EN16931 ή myDATA) ως MARK.xml στον φάκελο του μήνα, και "
        "φτιάχνει PDF από αυτό όταν ο πάροχος δεν δίνει PDF"));
    structured_box_->setChecked(read_structured_setting(ui_state_));
    row->addWidget(auto_download_box_);
    row->addWidget(auto_download_time_);
    row->addSpacing(16);
    row->addWidget(sign_in_box_);
    row->addSpacing(16);
    row->addWidget(structured_box_);
    row->addStretch(1);
    root->addLayout(row);
    connect(auto_download_box_, &QCheckBox::toggled, this, [this] { on_schedule_changed(); });
    connect(auto_download_time_, &QLineEdit::editingFinished, this, [this] { on_schedule_changed(); });
    connect(sign_in_box_, &QCheckBox::toggled, this, &App::on_sign_in_toggled);
    connect(structured_box_, &QCheckBox::toggled, this, &App::on_structured_toggled);
}

void App::on_schedule_changed() {
    const AutoDownloadSettings& before = scheduler_->state().settings;
    const auto minute = parse_time_of_day(auto_download_time_->text().toStdString());
    // A time typed only in part keeps the one in force.
    if (!minute) auto_download_time_->setText(qs(format_time_of_day(before.minute)));
    const AutoDownloadSettings settings{auto_download_box_->isChecked(), minute.value_or(before.minute)};
    if (settings.enabled == before.enabled && settings.minute == before.minute) return;
    schedule_changed_here_ = true;
    // A new time of a download that is off changes nothing worth a message.
    if (!settings.enabled && !before.enabled) {
        (void)scheduler_->change(settings);
        return;
    }
    say(scheduler_->change(settings), "info");
}

void App::on_sign_in_toggled(bool on) {
    std::string error;
    const bool done = on ? platform::register_sign_in_start(paths_.executable, sign_in_arguments(), &error)
                         : platform::unregister_sign_in_start(&error);
    if (!done) {
        const QSignalBlocker quiet(sign_in_box_);
        sign_in_box_->setChecked(!on);
        say("Η εκκίνηση με την είσοδο δεν άλλαξε: " + error, "err");
        return;
    }
    say(on ? "Το Kivotos θα ανοίγει ελαχιστοποιημένο με την είσοδο του χρήστη."
           : "Το Kivotos δεν θα ανοίγει πια με την είσοδο του χρήστη.",
        "info");
}

void App::on_structured_toggled(bool on) {
    structured_changed_here_ = true;
    save_window_state();
    say(structured_setting_text(on), "info");
}

bool App::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the time entry with an unfinished time sends no editingFinished.
    if (watched == auto_download_time_ && event->type() == QEvent::FocusOut &&
        !auto_download_time_->hasAcceptableInput())
        auto_download_time_->setText(qs(format_time_of_day(scheduler_->state().settings.minute)));
    return QWidget::eventFilter(watched, event);
}

bool App::event(QEvent* event) {
    // Queued, so that the painting ends before anything starts.
    if (event->type() == QEvent::Paint && !opened_) QTimer::singleShot(0, this, &App::window_opened);
    return QWidget::event(event);
}

void App::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (isMinimized() && !opened_) QTimer::singleShot(0, this, &App::window_opened);
}

void App::window_opened() {
    if (opened_) return;
    opened_ = true;
    // Now the frame's real size is known.
    if (!isMinimized() && !isMaximized()) keep_on_its_screen();
    scheduler_->window_opened();
}

void App::save_window_state() {
    (void)write_window_state(std::nullopt);
}

bool App::write_window_state(std::optional<Date> claim) {
    // Claimed when nothing can be coordinated (a file that cannot be read): the run lock
    // still keeps two downloads apart.
    if (!ui_state_read_) return true;
    bool claimed = !claim;
    const auto written = office::under_edit_lock(
        paths_.base_dir / platform::to_path(UI_STATE_FILE), [&]() -> office::FileUpdate {
            // The file as it is now: another window, maybe on another computer, may have
            // saved it since this one read it. Its settings and its day stay; only what
            // this window changed is written over them.
            auto read = load_ui_state(paths_.base_dir);
            if (!read) {
                claimed = true;
                return {office::FileUpdate::Outcome::unreadable, read.error()};
            }
            nlohmann::json merged = std::move(*read);
            const AutoDownloadState there = read_auto_download(merged);
            if (claim && there.last_run && *there.last_run >= *claim) return {};  // the day is taken
            AutoDownloadState here = scheduler_->state();
            if (!schedule_changed_here_) {
                here.settings = there.settings;
                here.first_day = there.first_day;
            }
            if (there.last_run && (!here.last_run || *there.last_run > *here.last_run))
                here.last_run = there.last_run;
            if (claim) here.last_run = *claim;
            merged["geometry"] = geometry_text();
            merged["last_client"] = current_.value_or("");
            if (structured_changed_here_) write_structured_setting(merged, structured_box_->isChecked());
            write_auto_download(merged, here);
            save_ui_state(paths_.base_dir, merged);
            ui_state_ = std::move(merged);
            claimed = true;
            return {};
        });
    (void)written;  // a file that cannot be written is ignored, as before
    return claimed;
}

}  // namespace kivotos::app
