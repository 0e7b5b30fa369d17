#include "app_fixture.hpp"

#include <QAbstractButton>
#include <QPushButton>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/qt_texts.hpp"
#include "common/csv.hpp"

namespace kivotos::app::test {
namespace fs = std::filesystem;

namespace {

// One application object for the whole test program.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The offscreen screen is 800 pixels wide, which the window would rightly not
        // exceed; the tests see a desktop's 1920 x 1080 (tests/fixtures/offscreen_screen.json).
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        const char* fixtures = std::getenv("KIVOTOS_FIXTURES");
        if (platform && std::string(platform) == "offscreen" && fixtures)
            qputenv("QT_QPA_PLATFORM",
                    QByteArray("offscreen:configfile=") + fixtures + QByteArray("/offscreen_screen.json"));
        if (QApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "test_app";
            static char* argv[] = {name, nullptr};
            app_ = new QApplication(argc, argv);
            install_greek_qt_texts(app_);  // as the window's start does
        }
    }

private:
    QApplication* app_ = nullptr;
};

[[maybe_unused]] const auto* const qt_environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

bool wait_until(const std::function<bool()>& done, int timeout_ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout_ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

BoxAnswers::BoxAnswers(std::vector<QMessageBox::StandardButton> answers) : answers_(std::move(answers)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        const auto answer = answers_[std::min(seen_.size(), answers_.size() - 1)];
        QStringList buttons;
        for (auto* button : box->buttons()) buttons << button->text();
        seen_.push_back({box->windowTitle(), box->text(), box->standardButton(box->defaultButton()),
                         box->standardButton(box->escapeButton()), box->icon(), buttons});
        box->button(answer)->click();
    });
    timer_.start();
}

BoxAnswers::~BoxAnswers() {
    timer_.stop();
}

DataFolder::DataFolder() {
    write_clients({});
}

AppPaths DataFolder::paths() const {
    AppPaths p;
    p.base_dir = base();
    p.resource_dir = base();
    p.accept_file = base() / "accept" / "accepted.txt";
    if (const char* bin = std::getenv("KIVOTOS_BIN")) p.executable = bin;
    return p;
}

void DataFolder::write_clients(const std::vector<ClientRow>& rows) const {
    std::vector<CsvRow> csv = {
        {"client_folder_name", "afm", "aade_user_id", "subscription_key", "start_date", "output_folder"}};
    for (const auto& r : rows) csv.push_back({r.name, r.afm, r.user, r.key, r.start, r.output});
    kivotos::test::write_text_file(base() / "clients.csv", csv_format(csv, CSV_COMMA));
}

void DataFolder::write_state(const nlohmann::ordered_json& state) const {
    kivotos::test::write_text_file(base() / "state.json", state.dump(2));
}

nlohmann::ordered_json DataFolder::read_state() const {
    auto text = kivotos::test::read_text_file(base() / "state.json");
    return nlohmann::ordered_json::parse(text, nullptr, false);
}

void DataFolder::add_pdfs(const std::string& client_folder, const std::string& month, int n,
                          int first) const {
    const fs::path dir = base() / client_folder / month;
    fs::create_directories(dir);
    for (int i = 0; i < n; ++i) std::ofstream(dir / (std::to_string(first + i) + ".pdf")) << "%PDF-1.4\n";
}

fs::path echo_worker(const DataFolder& folder, const fs::path& hold) {
    const fs::path script = folder.base() / "echo-worker.sh";
    std::string text = "#!/bin/sh\necho \"args: $*\"\n";
    if (!hold.empty()) text += "while [ ! -e '" + hold.string() + "' ]; do sleep 0.02; done\n";
    kivotos::test::write_text_file(script, text);
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

std::unique_ptr<App> make_window(const DataFolder& folder, std::vector<std::string>* opened) {
    auto window = std::make_unique<App>(folder.paths(), WindowTimings{20, 3600000});
    if (opened != nullptr)
        window->set_opener([opened](const std::string& target) {
            opened->push_back(target);
            return true;
        });
    else
        window->set_opener([](const std::string&) { return true; });
    return window;
}

}  // namespace kivotos::app::test
