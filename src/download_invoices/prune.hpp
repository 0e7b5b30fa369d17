#pragma once
// Removing the month folders that failed attempts left empty.
#include <filesystem>
#include <string>

namespace kivotos::download {

// Removes completely empty month folders (YYYY-MM) of the client; returns how many.
int prune_empty_month_folders(const std::filesystem::path& base_dir, const std::string& client_name);

}  // namespace kivotos::download
