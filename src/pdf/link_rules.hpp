#pragma once
// What can be decided about a document's link without the network: the provider rules
// that turn a link (or the viewer page it returned) into a PDF or print-page address.
// The link itself, read and cleaned, comes from document_link.hpp.
#include <optional>
#include <string>
#include <string_view>

#include "net/host_settings.hpp"

namespace kivotos::pdf {

inline constexpr std::string_view PEGASUS_PDF_PATH = "/pegasus/einv07/invoice_print_pdf.php";
inline constexpr std::string_view EPSILON_GETFILE_PATH = "/filedocument/getfile?fileType=2&documentId=";

// link + "/pdf" (trailing "/" removed first); absent when empty or already ".../pdf".
std::optional<std::string> official_pdf_url(std::string_view link);

// The host is the Epsilon suffix or a sub-host of it.
bool is_epsilon_host(std::string_view host, const net::HostSettings& settings);
bool is_epsilon_host(std::string_view host);

// Epsilon getfile address of a link, or absent.
std::optional<std::string> epsilon_pdf_url(std::string_view link, const net::HostSettings& settings);
std::optional<std::string> epsilon_pdf_url(std::string_view link);

// Provider rules on the viewer page a link returned (page text may be empty).
std::optional<std::string> entersoft_pdf_url(std::string_view link, std::string_view page,
                                             const net::HostSettings& settings);
std::optional<std::string> entersoft_pdf_url(std::string_view link, std::string_view page);
std::optional<std::string> pegasus_pdf_url(std::string_view link, std::string_view page,
                                           const net::HostSettings& settings);
std::optional<std::string> pegasus_pdf_url(std::string_view link, std::string_view page);
std::optional<std::string> eskap_print_url(std::string_view link, std::string_view page,
                                           const net::HostSettings& settings);
std::optional<std::string> eskap_print_url(std::string_view link, std::string_view page);

}  // namespace kivotos::pdf
