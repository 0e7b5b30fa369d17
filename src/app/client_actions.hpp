#pragma once
// Client management beyond the form: rename migration, sync reset, removal.
#include <QString>

#include <filesystem>
#include <string>

class QWidget;

namespace kivotos::app {

class App;

// A yes/no question with "no" as the default answer.
bool ask_yes_no(QWidget* parent, const QString& title, const QString& text, bool warning = false);

// Moves the client's state keys (under the run lock) and, after the question, its
// folder from `old_dir` to the new name's client folder.
void migrate_client(App& app, const std::string& old_name, const std::string& new_name,
                    const std::filesystem::path& old_dir);

void reset_client_sync(App& app);
void delete_client(App& app);

}  // namespace kivotos::app
