#pragma once
// The terms of use: their text, the acceptance record, the dialog and the viewer.
#include <filesystem>
#include <string>

class QFont;
class QWidget;

namespace kivotos::app {

// The whole terms text (Greek), first line naming program, version and date
// (terms_text.cpp, the text alone).
std::string disclaimer_text();

// True when the record mentions "v" + the current version anywhere.
bool terms_already_accepted(const std::filesystem::path& accept_file);

// Appends "accepted v{version} at {time}" (creating the folder); false on failure.
bool record_acceptance(const std::filesystem::path& accept_file, const std::string& local_iso_time);

// True when the terms of this version are accepted, already or now; false when the
// user left. Shows the modal dialog only when needed.
bool show_disclaimer_once(const std::filesystem::path& accept_file,
                          const std::filesystem::path& resource_dir);

// A non-modal viewer of the terms, attached to the parent.
QWidget* show_terms(QWidget* parent);

// The fixed-width system font, two points smaller, at least 7.
QFont terms_font();

}  // namespace kivotos::app
