#pragma once
#include <filesystem>

class QWidget;

namespace kivotos::app {

// Gives the window, and every window opened after it, the program's icon: app_icon.ico
// from the resource folder when present, else the icon built into the program.
void set_app_icon(QWidget* window, const std::filesystem::path& resource_dir);

}  // namespace kivotos::app
