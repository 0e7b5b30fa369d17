#pragma once
// The work done on the render thread for one document: open the viewer page, make
// sure the invoice itself is shown, and save the provider's own PDF or a print of
// the page. Nothing is saved from a page that names neither the client's ΑΦΜ nor
// the MARK, so error pages and challenge pages never become invoices.
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cdp/browser.hpp"
#include "cdp/page.hpp"
#include "render/render_stack.hpp"

namespace kivotos::render {

inline constexpr std::string_view MARK_LABEL = "M.AR.K";
inline constexpr std::string_view MEGASOFT_VIEW_BUTTON = "Προβολή Παραστατικού";
inline constexpr std::string_view MEGASOFT_EXPORT_BUTTON = "button[title='Export To']:not(.dxbl-disabled)";
inline constexpr std::string_view MEGASOFT_PDF_ITEM = "li.dxbl-toolbar-dropdown-item";
// Accessible names of download controls, in priority order (case-insensitive).
inline constexpr std::array<std::string_view, 2> DOWNLOAD_BUTTON_PATTERNS = {
    "(λήψη|download|εξαγωγή|export|κατέβασμα|αποθήκευση|save).{0,8}pdf",
    "^\\s*(λήψη|download)\\s*$",
};
// Error texts that mean the browser died.
inline constexpr std::array<std::string_view, 3> CRASH_TEXTS = {"has been closed", "Connection closed",
                                                                "Target closed"};
// How the "not available" line names our browser driver.
inline constexpr std::string_view DRIVER_NAME = "kivotos-cdp";

bool is_crash_text(std::string_view error_text);

// The browser, launched on first need; throws cdp::Error when it cannot be started.
using BrowserAccess = std::function<cdp::Browser&()>;

// Captures the page at `url` into `target` (through its work file). Never throws.
RenderResult capture_viewer_page(const BrowserAccess& browser, std::string_view url,
                                 const std::filesystem::path& target, std::string_view mark,
                                 std::string_view afm, const CaptureTimings& timings);

// The first button or link whose accessible name matches a download pattern: every
// frame is searched for the first pattern before the second is tried.
std::optional<cdp::Element> find_download_control(cdp::Page& page);

// The same over given frames (the main frame first), each frame's buttons and links
// read by `controls`. A frame that cannot be read offers nothing; so does a sub-frame
// that went away meanwhile (its target closed), which is no browser crash. A crash is
// thrown on.
using ControlReader = std::function<std::vector<cdp::AccessibleControl>(const cdp::Frame&)>;
std::optional<cdp::Element> find_download_control(const std::vector<cdp::Frame>& frames,
                                                  const ControlReader& controls);

// The Megasoft viewer's export menu; true when the provider's PDF is in `work_file`.
bool megasoft_export(cdp::Page& page, const std::filesystem::path& work_file, std::string_view mark,
                     const CaptureTimings& timings);

}  // namespace kivotos::render
