#include "app/job_reader.hpp"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <fstream>
#include <future>
#include <thread>
#include <utility>

#include "common/output.hpp"
#include "common/worker_events.hpp"

namespace kivotos::app {
namespace fs = std::filesystem;

OutputLine classify_output_line(std::string line) {
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    OutputLine out;
    if (line.rfind(JSON_EVENT_PREFIX, 0) == 0) {
        auto parsed = nlohmann::json::parse(line.substr(JSON_EVENT_PREFIX.size()), nullptr, false);
        if (parsed.is_discarded()) {
            out.kind = OutputLine::Kind::dropped;
        } else {
            out.kind = OutputLine::Kind::event;
            out.event = std::move(parsed);
        }
        return out;
    }
    out.text = std::move(line);
    return out;
}

std::optional<QueueMessage> LineKinds::message_for(OutputLine line, long job) {
    const std::string kind = std::exchange(next_, {});
    QueueMessage message;
    message.job = job;
    switch (line.kind) {
        case OutputLine::Kind::dropped:
            return std::nullopt;
        case OutputLine::Kind::event:
            if (event::name_of(line.event) == event::LINE_KIND) {
                next_ = event::text_field(line.event, event::KIND);
                return std::nullopt;
            }
            message.kind = QueueMessage::Kind::event;
            message.event = std::move(line.event);
            return message;
        case OutputLine::Kind::line:
            message.kind = QueueMessage::Kind::line;
            message.text = std::move(line.text);
            message.line_kind = kind;
            return message;
    }
    return std::nullopt;
}

namespace {

void append_log_line(const fs::path& log_file, const std::string& text) {
    // Opened and closed per line, so the file stays complete even if the window dies.
    std::ofstream out(log_file, std::ios::binary | std::ios::app);
    if (!out) return;
    out << text << '\n';
}

void hand_over(const QByteArray& raw, const fs::path& log_file, MessageQueue& queue, LineKinds& kinds,
               long job) {
    // Undecodable bytes become U+FFFD.
    auto message = kinds.message_for(classify_output_line(QString::fromUtf8(raw).toStdString()), job);
    if (!message) return;
    const bool line = message->kind == QueueMessage::Kind::line;
    const std::string text = line ? message->text : std::string();
    queue.put(std::move(*message));
    if (line) append_log_line(log_file, text);
}

// The reader thread's body (`_pump`): start, then read until the output ends.
void pump(std::vector<std::string> command, fs::path work_dir, fs::path log_file,
          std::shared_ptr<MessageQueue> queue, long job, std::shared_ptr<JobHandle> handle,
          std::promise<std::string> started) {
    QProcess process;
    QStringList arguments;
    for (size_t i = 1; i < command.size(); ++i) arguments << QString::fromStdString(command[i]);
    process.setProgram(QString::fromStdString(command.front()));
    process.setArguments(arguments);
    process.setWorkingDirectory(QString::fromStdString(platform::from_path(work_dir)));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    // The worker says the kind of the lines whose kind it knows.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromUtf8(event::LINE_KINDS_ENVIRONMENT.data(),
                                         static_cast<qsizetype>(event::LINE_KINDS_ENVIRONMENT.size())),
                       QStringLiteral("1"));
    process.setProcessEnvironment(environment);
#ifdef Q_OS_WIN
    // The worker is a console program; the window must not flash a console for it.
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* args) { args->flags |= platform::no_console_window_flags(); });
#endif
    process.start();
    if (!process.waitForStarted(-1)) {
        started.set_value(process.errorString().toStdString());
        return;
    }
    handle->pid = static_cast<platform::Pid>(process.processId());
    started.set_value({});

    QByteArray pending;
    LineKinds kinds;
    auto take_lines = [&] {
        pending += process.readAll();
        qsizetype at;
        while ((at = pending.indexOf('\n')) >= 0) {
            hand_over(pending.left(at), log_file, *queue, kinds, job);
            pending.remove(0, at + 1);
        }
    };
    while (process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(-1);
        take_lines();
    }
    process.waitForFinished(-1);
    take_lines();
    if (!pending.isEmpty()) hand_over(pending, log_file, *queue, kinds, job);

    QueueMessage finished;
    finished.kind = QueueMessage::Kind::finished;
    // A worker ended by a signal has no exit code of its own; any non-zero code means
    // an interrupted job.
    finished.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    finished.job = job;
    queue->put(std::move(finished));
}

}  // namespace

StartResult start_worker(const std::vector<std::string>& command, const fs::path& work_dir,
                         const fs::path& log_file, std::shared_ptr<MessageQueue> queue, long job) {
    StartResult result;
    if (command.empty()) {
        result.error = "no program";
        return result;
    }
    auto handle = std::make_shared<JobHandle>();
    std::promise<std::string> started;
    auto start_error = started.get_future();
    std::thread(pump, command, work_dir, log_file, std::move(queue), job, handle, std::move(started))
        .detach();
    // Only the start itself is awaited (fork and exec), never the worker's work.
    std::string error = start_error.get();
    if (!error.empty()) {
        result.error = std::move(error);
        return result;
    }
    result.handle = std::move(handle);
    return result;
}

}  // namespace kivotos::app
