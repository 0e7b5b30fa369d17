/*
 * Checks myDATA credentials by running the program's own executable as a child process and
 * reporting its answer in Greek. CheckRow::run takes the question from the form and passes it to
 * CredentialsCheck::start, which writes the credentials as JSON to the child's standard input. A
 * failed launch, the end of the process and the timeout all lead to finish(), which clears the
 * running state before it hands over the reply. The first matching event on standard output
 * becomes the result, and check_answer_text words it for the label. At most one process runs per
 * CredentialsCheck, and process_ being set is what marks it as running.
 */
#include "app/credentials_check.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <sstream>

#include <nlohmann/json.hpp>

#include "app/job_reader.hpp"
#include "app/log_kind.hpp"
#include "app/qt_strings.hpp"
#include "common/worker_events.hpp"
#include "common/worker_options.hpp"
#include "office/last_run.hpp"
#include "platform/platform.hpp"

namespace kivotos::app {

using download::CheckAnswer;

// Returns at the first credentials_check event, so later ones are ignored. Other output lines are
// skipped, and nothing is returned when no such event was printed.
std::optional<download::CheckResult> check_result_from_output(const std::string& output) {
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const OutputLine out = classify_output_line(line);
        if (out.kind != OutputLine::Kind::event || !out.event.is_object()) continue;
        if (event::name_of(out.event) != event::CREDENTIALS_CHECK) continue;
        download::CheckResult r;
        const std::string answer = event::text_field(out.event, event::ANSWER);
        // Only these two words give a verdict on the credentials. Other text counts as
        // unreachable, so an unexpected answer is never shown as an acceptance or a refusal.
        if (answer == "accepted")
            r.answer = CheckAnswer::accepted;
        else if (answer == "refused")
            r.answer = CheckAnswer::refused;
        else
            r.answer = CheckAnswer::unreachable;
        const auto status = out.event.find(event::STATUS);
        // A status that is absent or not an integer leaves the default in place instead of making
        // get<long>() throw.
        if (status != out.event.end() && status->is_number_integer()) r.status = status->get<long>();
        r.cause = event::text_field(out.event, event::CAUSE);
        return r;
    }
    return std::nullopt;
}

CheckAnswerText check_answer_text(const CheckQuestion& q, const CheckReply& reply) {
    // The error text is read only here. Below this line a result exists, so dereferencing it is
    // valid.
    if (!reply.result) return {Tone::err, "Ο έλεγχος δεν έγινε: " + reply.error};
    const download::CheckResult& r = *reply.result;
    // Zero means there is no status to show. With 401 the text becomes "Απορρίφθηκαν (401): …",
    // with 0 it is "Απορρίφθηκαν: …".
    const std::string status = r.status ? " (" + std::to_string(r.status) + ")" : std::string();
    const std::string& afm = q.request.entity_vat_number;
    switch (r.answer) {
        case CheckAnswer::accepted:
            switch (q.subject) {
                case CheckSubject::own:
                    return {Tone::ok, "Σύνδεση εντάξει: το myDATA δέχτηκε τα στοιχεία."};
                case CheckSubject::office_client:
                    return {
                        Tone::ok,
                        "Σύνδεση εντάξει: το myDATA δέχτηκε την πρόσβαση του γραφείου στον ΑΦΜ " + afm + "."};
                case CheckSubject::office:
                    return {Tone::ok, "Σύνδεση εντάξει: το myDATA δέχτηκε τα στοιχεία του γραφείου."};
            }
            break;
        case CheckAnswer::refused:
            switch (q.subject) {
                case CheckSubject::own:
                    return {Tone::err,
                            "Απορρίφθηκαν" + status +
                                ": το myDATA δεν δέχτηκε το aade_user_id και το subscription_key — "
                                "έλεγξέ τα (κεφαλαία, πεζά, κενά)."};
                case CheckSubject::office_client:
                    return {Tone::err, "Δεν επιτρέπεται" + status +
                                           ": το γραφείο δεν έχει πρόσβαση στον ΑΦΜ " + afm +
                                           " — ο πελάτης πρέπει να εξουσιοδοτήσει το γραφείο (λογιστή) στο "
                                           "TAXISnet."};
                case CheckSubject::office:
                    return {Tone::err, "Απορρίφθηκαν" + status +
                                           ": το myDATA δεν δέχτηκε τα στοιχεία του γραφείου — έλεγξε το "
                                           "aade_user_id και το subscription_key του γραφείου."};
            }
            break;
        case CheckAnswer::unreachable:
            break;
    }
    // Accepted and refused have returned above for each subject, so this is the text for
    // unreachable. It is a warning, not an error, because nothing was learned about the
    // credentials.
    std::string text =
        "Δεν έγινε ο έλεγχος: " + download::unreachable_reason(r) + " — δοκίμασε ξανά σε λίγο.";
    if (q.subject == CheckSubject::office_client && r.cause == office::CAUSE_HTTP)
        text += " Αν επιμένει, έλεγξε ότι ο πελάτης έχει εξουσιοδοτήσει το γραφείο στο TAXISnet.";
    return {Tone::warn, text};
}

CredentialsCheck::CredentialsCheck(AppPaths paths, QObject* parent)
    : QObject(parent), paths_(std::move(paths)) {}

CredentialsCheck::~CredentialsCheck() {
    // Signals are cut before the kill, otherwise the finished handler could run on a
    // half-destroyed object. The callback is dropped without a call, and the wait blocks for at
    // most 2 seconds.
    if (process_) {
        process_->disconnect(this);
        process_->kill();
        process_->waitForFinished(2000);
    }
}

bool CredentialsCheck::running() const {
    return process_ != nullptr;
}

bool CredentialsCheck::start(const CheckQuestion& question, std::function<void(const CheckReply&)> done) {
    // Refusing before done_ is touched keeps the callback of the check that is already running.
    if (process_) return false;
    done_ = std::move(done);
    // Element 0 is the program and the rest are its arguments, which is why the loop below starts
    // at 1. command() exposes this list, so credentials must stay out of it.
    command_ = {platform::from_path(paths_.executable), std::string(CHECK_CREDENTIALS_OPTION),
                std::string(JSON_EVENTS_OPTION)};
    process_ = new QProcess(this);
    QStringList arguments;
    for (std::size_t i = 1; i < command_.size(); ++i) arguments << qs(command_[i]);
    process_->setProgram(qs(command_.front()));
    process_->setArguments(arguments);
    process_->setWorkingDirectory(qs(platform::from_path(paths_.base_dir)));
    // Standard error is kept apart because it serves as the error text when standard output holds
    // no answer.
    process_->setProcessChannelMode(QProcess::SeparateChannels);
#ifdef Q_OS_WIN
    process_->setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* args) { args->flags |= platform::no_console_window_flags(); });
#endif
    // The credentials travel only here: never on the command line, in a file or a line.
    const nlohmann::json input = {{"aade_user_id", question.request.user_id},
                                  {"subscription_key", question.request.subscription_key},
                                  {"entity_vat_number", question.request.entity_vat_number}};
    const QByteArray text = QByteArray::fromStdString(input.dump());
    // The text is captured by copy because start() may have returned before this runs. Closing the
    // channel takes effect after the pending bytes are written and gives the worker its end of
    // input.
    connect(process_, &QProcess::started, this, [this, text] {
        process_->write(text);
        process_->closeWriteChannel();
    });
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Only a failed launch is handled here, since QProcess then emits no finished signal. A
        // crash does emit it and is answered by the handler below.
        if (error == QProcess::FailedToStart) finish({std::nullopt, process_->errorString().toStdString()});
    });
    // The exit code is not consulted: an event that was printed counts however the process ended.
    // Without one, the worker's standard error explains why, or a fixed sentence if that is blank.
    connect(process_, &QProcess::finished, this, [this] {
        const std::string output = process_->readAllStandardOutput().toStdString();
        CheckReply reply{check_result_from_output(output), {}};
        if (!reply.result) {
            const std::string err = process_->readAllStandardError().trimmed().toStdString();
            reply.error = err.empty() ? "ο έλεγχος τελείωσε χωρίς απάντηση." : err;
        }
        finish(std::move(reply));
    });
    give_up_ = new QTimer(this);
    give_up_->setSingleShot(true);
    connect(give_up_, &QTimer::timeout, this, [this] {
        // GIVE_UP_MS is in milliseconds, so 90000 / 1000 shows as 90 seconds.
        finish({std::nullopt,
                "το myDATA δεν απάντησε σε " + std::to_string(GIVE_UP_MS / 1000) + " δευτερόλεπτα."});
    });
    give_up_->start(GIVE_UP_MS);
    // Must come last: a launch failure may be signalled inside this call, and finish() then clears
    // process_ and give_up_ before it returns. The handlers have to be connected by now, and
    // neither pointer may be used afterwards.
    process_->start();
    return true;
}

void CredentialsCheck::finish(CheckReply reply) {
    // The first route to get here wins. A later call finds no process and does nothing, which
    // keeps the callback to one call.
    if (!process_) return;
    QProcess* process = process_;
    process_ = nullptr;
    // Disconnecting first keeps the kill below from raising finished and entering the handlers
    // again.
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(2000);
    }
    // Deletion is deferred because this may be running inside a signal of the process itself. The
    // same holds for the timer below when the timeout led here.
    process->deleteLater();
    if (give_up_) {
        give_up_->stop();
        give_up_->deleteLater();
        give_up_ = nullptr;
    }
    // The callback is moved out and the member cleared before the call, so the callback may start
    // a new check without its own done_ being overwritten.
    auto done = std::move(done_);
    done_ = nullptr;
    if (done) done(reply);
}

CheckRow::CheckRow(const AppPaths& paths, Question question, QWidget* parent)
    : QWidget(parent), question_(std::move(question)) {
    // As a child of the row it dies with it, and its destructor drops the callback that captures
    // the row.
    check_ = new CredentialsCheck(paths, this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    button_ = new QPushButton(QStringLiteral("Έλεγχος σύνδεσης"), this);
    button_->setObjectName(QStringLiteral("check_credentials"));
    button_->setAccessibleDescription(QStringLiteral("Ρωτά το myDATA αν δέχεται τα στοιχεία που γράφτηκαν"));
    // In a dialog, push buttons are auto-default, so Enter in a field could otherwise trigger the
    // check.
    button_->setAutoDefault(false);
    // Named by the answer it shows; what it is goes in the description.
    answer_ = new QLabel(this);
    answer_->setObjectName(QStringLiteral("check_answer"));
    answer_->setAccessibleDescription(QStringLiteral("Απάντηση του ελέγχου σύνδεσης"));
    answer_->setWordWrap(true);
    answer_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(button_, 0, Qt::AlignTop);
    row->addWidget(answer_, 1);
    connect(button_, &QPushButton::clicked, this, &CheckRow::run);
}

QString CheckRow::answer() const {
    return answer_->text();
}

void CheckRow::show_answer(const std::string& text, const std::string& kind) {
    answer_->setText(qs(text));
    answer_->setStyleSheet(QStringLiteral("color: %1;").arg(qs(log_color(kind))));
    kind_ = kind;
}

void CheckRow::run() {
    if (check_->running()) return;
    auto asked = question_();
    // Text instead of a question means that the form is incomplete: it is shown as a warning and
    // no process is started.
    if (const auto* missing = std::get_if<std::string>(&asked)) {
        show_answer(*missing, "warn");
        return;
    }
    const CheckQuestion question = std::get<CheckQuestion>(asked);
    // Disabled before start(), because the callback that enables it again may already run inside
    // that call.
    button_->setEnabled(false);
    show_answer("Έλεγχος σύνδεσης με το myDATA…", "info");
    // The question is captured by value since the reply arrives after run() has returned. The
    // answer is thus worded for what was asked, even if the form was edited meanwhile.
    check_->start(question, [this, question](const CheckReply& reply) {
        const CheckAnswerText answer = check_answer_text(question, reply);
        show_answer(answer.text, std::string(tone_kind(answer.tone)));
        button_->setEnabled(true);
    });
}

}  // namespace kivotos::app
