#pragma once
// Shared pieces of the window tests: the application object, a data folder with a
// registry and a state, message boxes answered by the test, waiting for conditions.
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QString>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_paths.hpp"
#include "app/app_window.hpp"
#include "support/temp_dir.hpp"

namespace kivotos::app::test {

// Runs the event loop until `done` holds or `timeout_ms` passes; whether it held.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 10000);

// Answers every yes/no box that opens while it lives, in order, with the given answers
// (the last one repeats), and remembers each box's title and text.
class BoxAnswers {
public:
    explicit BoxAnswers(std::vector<QMessageBox::StandardButton> answers);
    ~BoxAnswers();
    struct Seen {
        QString title;
        QString text;
        QMessageBox::StandardButton default_button;
        QMessageBox::StandardButton escape_button;
        QMessageBox::Icon icon;
        QStringList buttons;  // their texts, in the box's order
    };
    const std::vector<Seen>& seen() const { return seen_; }

private:
    std::vector<QMessageBox::StandardButton> answers_;
    std::vector<Seen> seen_;
    QTimer timer_;
};

struct ClientRow {
    ClientRow(std::string n, std::string a = "094014201", std::string u = "u1", std::string k = "k1",
              std::string s = "01/01/2024", std::string o = "")
        : name(std::move(n)),
          afm(std::move(a)),
          user(std::move(u)),
          key(std::move(k)),
          start(std::move(s)),
          output(std::move(o)) {}
    std::string name, afm, user, key, start, output;
};

// A data folder for one window: clients.csv, state.json, and paths that start the
// real executable as worker (KIVOTOS_BIN) when it is known.
class DataFolder {
public:
    DataFolder();
    const std::filesystem::path& base() const { return dir_.path(); }
    AppPaths paths() const;
    void write_clients(const std::vector<ClientRow>& rows) const;
    void write_state(const nlohmann::ordered_json& state) const;
    nlohmann::ordered_json read_state() const;
    // Writes `n` PDF files into a client's month folder.
    void add_pdfs(const std::string& client_folder, const std::string& month, int n, int first = 1) const;

private:
    kivotos::test::TempDir dir_{"app"};
};

// A worker stand-in that prints its arguments ("args: ..."), so that a test sees the
// real command line that the window started. With `hold`, it then waits until that
// file exists, so that a job stays running as long as a test needs.
std::filesystem::path echo_worker(const DataFolder& folder, const std::filesystem::path& hold = {});

// A window on a data folder with the drain quick and the one-minute refresh out of the way.
std::unique_ptr<App> make_window(const DataFolder& folder, std::vector<std::string>* opened = nullptr);

}  // namespace kivotos::app::test
