#pragma once
// The month folders inside a client folder: where a document's PDF is filed, and which
// MARKs already have one. One rule for the daily worker, the period worker and the
// window's months list.
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace kivotos::office {

// MARKs that already have a PDF one level below the client folder.
std::set<std::string> existing_marks(const std::filesystem::path& base_dir, const std::string& client_name);

// Whether the MARK's PDF is among `existing` (under its safe file name when the MARK
// holds characters a file name cannot).
bool mark_saved(const std::set<std::string>& existing, std::string_view mark);

// YYYY-MM of a date text; the current local month when the text is shorter than 7.
std::string month_of(std::string_view date);

// The month folder for a document's date (created with any missing parents).
std::filesystem::path doc_folder_for(const std::filesystem::path& base_dir, const std::string& client_name,
                                     std::string_view date);

}  // namespace kivotos::office
