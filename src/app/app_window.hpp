#pragma once
// The one window of the program: client list, client view, progress area, status line
// and the job runner behind them.
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_paths.hpp"
#include "app/auto_download_scheduler.hpp"
#include "app/data_service.hpp"
#include "app/event_reaction.hpp"
#include "app/job_reader.hpp"
#include "app/job_summary.hpp"
#include "app/last_run_text.hpp"
#include "app/message_queue.hpp"
#include "app/window_text.hpp"
#include "common/result.hpp"
#include "common/worker_options.hpp"
#include "platform/platform.hpp"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QTimer;
class QTreeWidget;
class QVBoxLayout;

namespace kivotos::app {

class PendingTab;
class MonthsTab;
class SearchTab;
class PeriodTab;

// Timings of the window; tests shorten them.
struct WindowTimings {
    int drain_ms = 150;
    int auto_refresh_ms = 60000;
};

// Where the daily automatic download takes the time and its ticks from; tests give
// their own, so that nothing waits for the clock.
struct ScheduleClock {
    MomentClock now;                                              // empty: the local time
    std::function<std::unique_ptr<RepeatingTimer>()> make_timer;  // empty: a Qt timer
};

// The window. Its members are defined by part: the frame, the widgets and the status
// line in app_window.cpp, the client list and view in app_clients.cpp, the jobs in
// app_jobs.cpp, the daily automatic download and the window state in app_schedule.cpp.
class App : public QWidget {
    Q_OBJECT
public:
    explicit App(AppPaths paths, WindowTimings timings = {}, ScheduleClock clock = {},
                 QWidget* parent = nullptr);
    ~App() override;

    // Status line and message pane.
    void say(const std::string& message, const std::string& kind = {});
    void log(const std::string& message, std::optional<std::string> kind = std::nullopt);

    // Client list and view (app_clients.cpp).
    void refresh(bool count_again);
    void fill_client_list();
    void on_select();
    void select_client(const std::string& name);
    void show_client(const std::optional<std::string>& name);
    void auto_refresh();

    // Jobs (app_jobs.cpp).
    void run_all();
    // The automatic daily download: every listed client, with its pending entries and,
    // for a new one, its first sync. `why` leads its messages. False when it did not start.
    bool start_daily_run(const std::string& why);
    void run_client();
    void run_pending();
    // The one way a job starts; false when it did not.
    bool start(const std::vector<std::string>& options, const std::string& kind, const std::string& message,
               const std::string& worker_option = std::string(DOWNLOAD_OPTION));
    void stop_run();
    bool busy();
    void set_running(bool running);
    void drain();
    void on_event(const nlohmann::json& event);
    void bar_scanning(const std::string& text);
    void bar_counting(long done, long total, const std::string& text);
    std::string work_in_progress() const;

    // Read by the tabs and the client form.
    const std::optional<std::string>& current_client() const { return current_; }
    void set_current_client(std::optional<std::string> name) { current_ = std::move(name); }
    DataService& data() { return data_; }
    const AppPaths& paths() const { return paths_; }
    bool running() const { return handle_ != nullptr || job_starting_; }
    PeriodTab* period_tab() const { return period_tab_; }
    void open_client_form(const std::optional<std::string>& name);
    void open_office_form();
    // Opens a file or folder with the desktop's handler (tests record instead).
    void open_external(const std::string& target) { opener_(target); }
    // Opens a document's link in the browser. A link that is not a web link is never
    // opened: the status line says so, naming the MARK. True when it was handed over.
    bool open_link(const std::string& mark, const std::string& url);
    void set_opener(std::function<bool(const std::string&)> opener) {
        opener_ = opener;
        link_opener_ = std::move(opener);
    }

    // What the window shows, for tests and accessibility checks.
    QString status_text() const;
    std::string status_kind() const { return status_kind_; }
    QString counts_text() const;
    bool bar_is_scanning() const { return bar_scanning_; }
    QProgressBar* progress_bar() const { return bar_; }
    QString message_pane_text() const;
    QString totals_text() const;

    // The geometry as "WxH+X+Y".
    std::string geometry_text() const;
    // Moves and, if need be, shrinks the window so that it lies whole inside the area
    // with its frame; nothing when it already does.
    void keep_inside(const ScreenArea& area, const FrameSize& frame);

    // The daily automatic download, the start at sign-in and the window state
    // (app_schedule.cpp).
    const AutoDownloadState& auto_download_state() const { return scheduler_->state(); }
    // Writes the window state file now: geometry, current client, the schedule, and
    // every member another version of the program put there.
    void save_window_state();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build_toolbar(QVBoxLayout* root);
    void build_body(QVBoxLayout* root);
    void build_overview(QWidget* tab);
    void build_progress(QVBoxLayout* root);
    void build_status_and_footer(QVBoxLayout* root);
    void build_schedule_row(QVBoxLayout* root);
    void make_scheduler(ScheduleClock clock);
    // Writes the window state file as it is now with this window's part in it; with
    // `claim`, only when that day's automatic download is nobody's yet (then true).
    bool write_window_state(std::optional<Date> claim);
    void on_schedule_changed();
    void on_sign_in_toggled(bool on);
    void on_structured_toggled(bool on);
    // Once, after the first paint (or at once when shown minimised, which paints nothing).
    void window_opened();
    // A saved "WxH+X+Y", or the default size when the text is not one.
    void apply_geometry(const std::string& geometry);
    void fit_to(const Geometry& wanted, const ScreenArea& area, const FrameSize& frame);
    // keep_inside for the screen the window is on, with its real frame.
    void keep_on_its_screen();
    void fill_client_list_from(const std::vector<std::string>& names, const std::set<std::string>& via_office,
                               const State& state);
    // Whether office.json gives office access; a file that cannot be read or parsed is
    // said on the status line (once for each fault) and counts as none.
    bool read_office_access();
    void show_client_from(const std::optional<std::string>& name, const std::vector<ClientRecord>& records,
                          const State& state);
    void show_last_run_lines(const std::vector<OverviewLine>& lines);
    void job_end(int exit_code);
    void open_client_folder();
    bool on_close();

    AppPaths paths_;
    WindowTimings timings_;
    // A file whose read failed is never written back: it may hold the day's automatic
    // run and the user's settings, which a save of the defaults would lose.
    Result<nlohmann::json> ui_state_read_;
    nlohmann::json ui_state_;  // as read at the start, so unknown members survive a save
    DataService data_;
    std::shared_ptr<MessageQueue> queue_ = std::make_shared<MessageQueue>();
    std::optional<std::string> current_;
    std::function<bool(const std::string&)> opener_ = [](const std::string& target) {
        return platform::open_with_default_handler(target);
    };
    std::function<bool(const std::string&)> link_opener_ = [](const std::string& url) {
        return platform::open_web_link(url);
    };

    // Job state.
    std::shared_ptr<JobHandle> handle_;
    bool job_starting_ = false;
    std::string job_kind_;
    long job_id_ = 0;
    JobProgress job_progress_;
    JobSummary summary_;
    std::string lock_holder_;  // who held the folder when the job was refused, or empty
    bool bar_scanning_ = false;
    std::string status_kind_;
    std::string office_problem_;  // the office.json fault last said, or empty
    std::string keys_problem_;    // the unreadable keys last said, or empty
    std::unique_ptr<AutoDownloadScheduler> scheduler_;
    bool schedule_changed_here_ = false;    // the schedule's settings were changed in this window
    bool structured_changed_here_ = false;  // so was the structured e-invoice's setting
    bool opened_ = false;

    // Widgets.
    QPushButton* run_all_button_ = nullptr;
    QPushButton* stop_button_ = nullptr;
    QLabel* totals_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QTreeWidget* client_list_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* folder_line_ = nullptr;
    QPushButton* download_button_ = nullptr;
    QPushButton* pending_button_ = nullptr;
    QPushButton* folder_button_ = nullptr;
    QPushButton* delete_button_ = nullptr;
    QTabWidget* notebook_ = nullptr;
    QLabel* card_total_ = nullptr;
    QLabel* card_today_ = nullptr;
    QLabel* card_pending_ = nullptr;
    QLabel* info_text_ = nullptr;
    std::array<QLabel*, 2> last_run_lines_{};  // the last run, the last pending retry
    QPushButton* reset_button_ = nullptr;
    QCheckBox* auto_download_box_ = nullptr;
    QLineEdit* auto_download_time_ = nullptr;
    QCheckBox* sign_in_box_ = nullptr;
    QCheckBox* structured_box_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* counts_ = nullptr;
    QTextEdit* pane_ = nullptr;
    QLabel* status_ = nullptr;
    QTimer* drain_timer_ = nullptr;
    QTimer* refresh_timer_ = nullptr;
    PendingTab* pending_tab_ = nullptr;
    MonthsTab* months_tab_ = nullptr;
    SearchTab* search_tab_ = nullptr;
    PeriodTab* period_tab_ = nullptr;
};

}  // namespace kivotos::app
