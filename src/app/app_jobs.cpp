// The job runner: starting workers, following their output, stopping, closing.
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "app/app_constants.hpp"
#include "app/app_window.hpp"
#include "app/job_commands.hpp"
#include "app/pending_tab.hpp"
#include "app/period_tab.hpp"
#include "app/search_tab.hpp"
#include "app/startup_files.hpp"
#include "app/structured_setting.hpp"
#include "common/worker_events.hpp"
#include "office/run_lock.hpp"
#include "platform/platform.hpp"

namespace kivotos::app {

std::string App::work_in_progress() const {
    if (!running()) return {};
    return job_kind_ == event::KIND_PERIOD ? "άντληση περιόδου" : "κατέβασμα παραστατικών";
}

bool App::busy() {
    if (!running()) return false;
    say(busy_message(work_in_progress()), "warn");
    return true;
}

void App::run_all() {
    if (busy()) return;
    const State state = data_.state();
    long synced = 0;
    for (const auto& name : data_.client_names())
        if (data_.is_synced(name, state)) ++synced;
    if (synced == 0) {
        say("Κανένας πελάτης δεν έχει κάνει πρώτο κατέβασμα — διάλεξε πελάτη και πάτα «▶ Κατέβασμα».",
            "warn");
        return;
    }
    start(run_all_options(), std::string(event::KIND_DOWNLOAD),
          "Ξεκίνησε κατέβασμα νέων παραστατικών για " + std::to_string(synced) + " πελάτες...");
}

bool App::start_daily_run(const std::string& why) {
    if (busy()) return false;
    const std::string lead = why.empty() ? std::string() : why + " ";
    const auto listed = data_.client_names().size();
    if (listed == 0) {
        const std::string refusal =
            lead + "Δεν υπάρχει πελάτης στη λίστα — πρόσθεσε πελάτη με «➕ Νέος πελάτης».";
        say(refusal, "warn");
        log(refusal, "warn");
        return false;
    }
    return start(daily_run_options(), std::string(event::KIND_DOWNLOAD),
                 lead + "Ξεκίνησε κατέβασμα για " + std::to_string(listed) +
                     " πελάτες, μαζί με τα εκκρεμή τους και τα πρώτα κατεβάσματα...");
}

void App::run_client() {
    if (!current_) return;
    if (busy()) return;
    start(run_client_options(*current_), std::string(event::KIND_DOWNLOAD),
          "Ξεκίνησε κατέβασμα για «" + *current_ + "»...");
}

void App::run_pending() {
    if (!current_) return;
    if (busy()) return;
    const auto count = data_.pending(*current_).size();
    if (count == 0) {
        say("Δεν υπάρχουν εκκρεμή για τον «" + *current_ + "».", "info");
        return;
    }
    start(run_pending_options(*current_), std::string(event::KIND_PENDING),
          "Λήψη " + std::to_string(count) + " εκκρεμών για «" + *current_ + "»...");
}

bool App::start(const std::vector<std::string>& options, const std::string& kind, const std::string& message,
                const std::string& worker_option) {
    std::vector<std::string> with_setting = options;
    for (auto& option : structured_options(structured_box_->isChecked()))
        with_setting.push_back(std::move(option));
    const auto command = worker_command(paths_, worker_option, with_setting);
    job_kind_ = kind;
    job_progress_ = JobProgress{};
    job_progress_.period = kind == event::KIND_PERIOD;
    summary_ = JobSummary{};
    lock_holder_.clear();
    bar_counting(0, 100, "");
    log(message, "info");
    say(message, "info");
    job_starting_ = true;
    set_running(true);
    ++job_id_;
    StartResult started = start_worker(command, paths_.base_dir,
                                       paths_.base_dir / platform::to_path(LOG_FILE), queue_, job_id_);
    job_starting_ = false;
    if (!started.handle) {
        // No "finished" will ever come: end the job here, as stopped, and say why.
        job_end(-1);
        say("Η εργασία δεν ξεκίνησε: " + started.error, "err");
        log("Η εργασία δεν ξεκίνησε: " + started.error, "err");
        return false;
    }
    handle_ = std::move(started.handle);
    return true;
}

void App::set_running(bool is_running) {
    run_all_button_->setEnabled(!is_running);
    download_button_->setEnabled(!is_running);
    pending_button_->setEnabled(!is_running);
    reset_button_->setEnabled(!is_running);
    period_tab_->set_run_enabled(!is_running);
    pending_tab_->set_job_controls_enabled(!is_running);
    search_tab_->set_job_controls_enabled(!is_running);
    stop_button_->setEnabled(is_running);
    if (!is_running && !current_) show_client(std::nullopt);
}

void App::drain() {
    while (auto message = queue_->take()) {
        switch (message->kind) {
            case QueueMessage::Kind::line:
                // The worker's kind when it gave one, else the keywords of the line.
                log(message->text, message->line_kind.empty()
                                       ? std::nullopt
                                       : std::optional<std::string>(message->line_kind));
                break;
            case QueueMessage::Kind::event:
                on_event(message->event);
                break;
            case QueueMessage::Kind::rescanned:
                // The totals line too: left alone it would show the previous count's
                // numbers (0 PDF after start) for up to a minute.
                refresh(false);
                break;
            case QueueMessage::Kind::finished:
                if (message->job == job_id_ && handle_) job_end(message->exit_code);
                break;
        }
    }
    drain_timer_->start(timings_.drain_ms);
}

void App::job_end(int exit_code) {
    const bool period = job_kind_ == event::KIND_PERIOD;
    const bool stopped = exit_code != 0;
    handle_.reset();
    job_kind_.clear();
    period_tab_->set_stop_enabled(false);
    set_running(false);
    if (stopped) {
        // The bar stays where the job stood: a full bar would read as a finished job.
        if (bar_scanning_)
            bar_counting(0, 1, "διακόπηκε");
        else
            counts_->setText(QStringLiteral("διακόπηκε"));
        say("Διακόπηκε. Ό,τι κατέβηκε είναι αποθηκευμένο· η συνέχεια στο επόμενο τρέξιμο.", "warn");
    } else {
        bar_counting(1, 1, "ολοκληρώθηκε");
        // «Ολοκληρώθηκε.» only when every client was read and nothing failed.
        const std::string summary =
            summary_.text(period ? "Η άντληση περιόδου ολοκληρώθηκε." : "Ολοκληρώθηκε.");
        if (summary_.ok()) {
            say(summary, "ok");
        } else {
            say(summary, "warn");
            log(summary, "warn");
        }
    }
    // Refused for another job's lock: neither a stop nor a success, the line says who
    // holds the folder.
    if (!lock_holder_.empty()) say(lock_holder_, "warn");
    refresh(true);
    // A day's download that fell due during the job starts now.
    scheduler_->check();
}

void App::on_event(const nlohmann::json& event) {
    summary_.note_event(event);
    const EventReaction reaction = react_to_event(event, job_progress_);
    if (reaction.bar) {
        if (reaction.bar->mode == BarChange::Mode::scanning)
            bar_scanning(reaction.bar->text);
        else
            bar_counting(reaction.bar->done, reaction.bar->total, reaction.bar->text);
    }
    if (reaction.status) say(reaction.status->text, reaction.status->kind);
    if (reaction.lock_holder) lock_holder_ = reaction.status->text;
    if (reaction.log) log(reaction.log->text, reaction.log->kind);
}

void App::bar_counting(long done, long total, const std::string& text) {
    bar_scanning_ = false;
    const int maximum = static_cast<int>(std::max(1L, total));
    bar_->setRange(0, maximum);
    bar_->setValue(static_cast<int>(std::min<long>(done, maximum)));
    counts_->setText(QString::fromStdString(text));
}

void App::bar_scanning(const std::string& text) {
    if (!bar_scanning_) {
        // A zero range makes the bar move on its own; repeated scans only change the text.
        bar_scanning_ = true;
        bar_->setRange(0, 0);
        bar_->setValue(0);
    }
    counts_->setText(QString::fromStdString(text));
}

void App::stop_run() {
    if (!handle_) {
        say("Δεν τρέχει κάτι για να διακοπεί.", "info");
        return;
    }
    say("Διακοπή… ό,τι κατέβηκε είναι αποθηκευμένο.", "warn");
    stop_button_->setEnabled(false);
    period_tab_->set_stop_enabled(false);
    const platform::Pid worker = handle_->pid.load();
    const bool killed = worker > 0 && platform::kill_process_tree(worker);
    // The killed worker had no chance to remove its lock. Only a lock that names it is
    // removed: any other belongs to a job of its own, maybe on another computer.
    if (killed && office::lock_names_process(paths_.base_dir, worker, office::this_computer())) {
        std::error_code ec;
        std::filesystem::remove(office::lock_path(paths_.base_dir), ec);
    }
}

bool App::on_close() {
    if (running()) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Κλείσιμο Kivotos"),
                        QString::fromStdString(
                            "Τρέχει αυτή τη στιγμή: " + work_in_progress() +
                            ".\n\nΑν κλείσεις τώρα, η διαδικασία θα διακοπεί. Ό,τι έχει ήδη κατέβει μένει "
                            "αποθηκευμένο και η συνέχεια γίνεται στο επόμενο τρέξιμο — δεν χάνεται κανένα "
                            "παραστατικό.\n\nΝα κλείσει η εφαρμογή;"),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setObjectName(QStringLiteral("close_question"));
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        if (box.exec() != QMessageBox::Yes) return false;
        stop_run();
    }
    save_window_state();
    release_instance_lock();
    return true;
}

}  // namespace kivotos::app
