#pragma once
// Names that become one component of a path. Outside data (client names, MARKs, issue
// dates) passes through these so that it can never make a path leave its folder or hit
// a Windows device name.
#include <string>
#include <string_view>

namespace kivotos {

// A valid Windows folder name: \ / : * ? " < > | and control characters become '_';
// white space trimmed, then trailing dots and blanks removed; nothing left gives "_";
// a device name (AUX, CON, NUL, PRN, COM1-9, LPT1-9) before the first dot gets a '_'
// in front.
std::string sanitize_folder_name(std::string_view name);

// "<mark>.pdf" with the characters a file name cannot hold replaced by '_'; an empty
// mark gives "_.pdf" and a device name gets a '_' in front. A plain numeric MARK is
// kept exactly: "400001234567.pdf".
std::string safe_pdf_file_name(std::string_view mark);

// "<mark>.xml" by the same rule: the structured form of the document filed beside its PDF.
std::string safe_xml_file_name(std::string_view mark);

// The month folder of an issue date: its first 7 characters ("2026-06-15" gives
// "2026-06") made one safe folder name ("." and ".." can never come out).
std::string safe_month_folder_name(std::string_view date);

}  // namespace kivotos
