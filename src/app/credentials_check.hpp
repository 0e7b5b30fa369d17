#pragma once
// «Έλεγχος σύνδεσης» of the client and office forms: the check worker
// (download_invoices/credentials_check.hpp) started for the credentials typed in the
// form, and its answer shown there. The credentials go to the worker on its standard
// input; its command line holds none of them.
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/app_paths.hpp"
#include "app/last_run_text.hpp"
#include "download_invoices/credentials_check.hpp"

class QLabel;
class QProcess;
class QPushButton;
class QTimer;

namespace kivotos::app {

// Whose access is checked: a client's own credentials, the office's for a client that
// authorised it (its ΑΦΜ as entityVatNumber), or the office's own.
enum class CheckSubject { own, office_client, office };

struct CheckQuestion {
    CheckSubject subject = CheckSubject::own;
    download::CheckRequest request;
};

// What the worker said; nothing when it gave no answer (it could not start, or ended
// without one).
struct CheckReply {
    std::optional<download::CheckResult> result;
    std::string error;  // why there is no answer
};

struct CheckAnswerText {
    Tone tone = Tone::ok;
    std::string text;
};

// The form's answer, in Greek, with what to do.
CheckAnswerText check_answer_text(const CheckQuestion& question, const CheckReply& reply);

// Reads the worker's standard output: its credentials_check event.
std::optional<download::CheckResult> check_result_from_output(const std::string& output);

// One check at a time, run as a process of the program's own executable.
class CredentialsCheck : public QObject {
    Q_OBJECT
public:
    // Gives up on a worker that has not answered in this time (its own time limits are
    // shorter).
    static constexpr int GIVE_UP_MS = 90000;

    explicit CredentialsCheck(AppPaths paths, QObject* parent = nullptr);
    ~CredentialsCheck() override;

    // Starts the check; `done` is called once, on the window's thread, with the reply.
    // False (and no call) when a check is already running.
    bool start(const CheckQuestion& question, std::function<void(const CheckReply&)> done);
    bool running() const;
    // The worker's command line of the last start (the program first).
    const std::vector<std::string>& command() const { return command_; }

private:
    void finish(CheckReply reply);

    AppPaths paths_;
    QProcess* process_ = nullptr;
    QTimer* give_up_ = nullptr;
    std::vector<std::string> command_;
    std::function<void(const CheckReply&)> done_;
};

// The button «Έλεγχος σύνδεσης» and the line that shows its answer, for a form.
// `question` reads the form: the question to ask, or the text that says what is missing.
class CheckRow : public QWidget {
    Q_OBJECT
public:
    using Question = std::function<std::variant<CheckQuestion, std::string>()>;
    CheckRow(const AppPaths& paths, Question question, QWidget* parent);

    QPushButton* button() const { return button_; }
    QString answer() const;
    std::string answer_kind() const { return kind_; }
    CredentialsCheck& check() { return *check_; }
    // Starts the check, as the button does.
    void run();

private:
    void show_answer(const std::string& text, const std::string& kind);

    Question question_;
    CredentialsCheck* check_ = nullptr;
    QPushButton* button_ = nullptr;
    QLabel* answer_ = nullptr;
    std::string kind_;
};

}  // namespace kivotos::app
