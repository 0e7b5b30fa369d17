#pragma once
// One page in its own browser context: navigation, frames (cross-origin ones
// included, each through its own session), scripts, finding and clicking
// elements, downloads, network idle and printing.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cdp/connection.hpp"
#include "cdp/text_match.hpp"

namespace kivotos::cdp {

struct Frame {
    std::string id;
    std::string url;         // current address, fragment included
    std::string session_id;  // the session that owns the frame's document
};

// An element found on the page, usable for a click.
struct Element {
    std::string session_id;
    std::string object_id;     // set for elements found by selector
    long backend_node_id = 0;  // set for elements found in the accessibility tree
};

enum class Role { button, link };

// A button or link of a frame's accessibility tree, with its accessible name.
struct AccessibleControl {
    Role role;
    std::string name;
    Element element;
};

struct Download {
    std::filesystem::path file;  // where the browser put it
    std::string suggested_name;
    std::string url;
    // Moves (or copies) the downloaded file to `path`, replacing what is there.
    void save_as(const std::filesystem::path& path) const;
};

class Page {
public:
    Page(Connection& connection, std::string context_id, std::string target_id, std::string session_id,
         std::filesystem::path download_dir, std::chrono::milliseconds call_timeout);
    ~Page();
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    // Navigates and waits for the load event. Throws on a failed navigation.
    void go_to(std::string_view url, std::chrono::milliseconds timeout);
    void reload(std::chrono::milliseconds timeout);
    // Address of the main frame after redirects and script navigation.
    std::string url();

    // Every frame, main frame first.
    std::vector<Frame> frames();
    Frame main_frame();

    // Runs `expression` in the frame; the result as text (JSON for non-strings).
    std::string evaluate(const Frame& frame, std::string_view expression);

    // Lets time pass while the page runs.
    void wait(std::chrono::milliseconds duration);

    std::vector<Element> find_by_role(const Frame& frame, Role role, const NameMatch& name);
    // Every button and link of the frame, in tree order: one look at the tree for
    // callers that try several names and roles.
    std::vector<AccessibleControl> accessible_controls(const Frame& frame);
    // Elements matching `selector`, when `text` is given only those whose text
    // contains it (case-insensitive).
    std::vector<Element> find_by_css(const Frame& frame, std::string_view selector,
                                     std::optional<std::string_view> text = std::nullopt);
    void click(const Element& element);
    // Until an element matching the selector is visible in the main frame.
    void wait_for_selector(std::string_view selector, std::chrono::milliseconds timeout);

    // Runs `action` and waits for the download it starts to finish.
    Download expect_download(const std::function<void()>& action, std::chrono::milliseconds timeout);

    // Until no request has been in flight for `quiet`.
    void wait_for_network_idle(std::chrono::milliseconds timeout, std::chrono::milliseconds quiet);

    // A4 (8.27 x 11.69 in), backgrounds printed, everything else the browser's default.
    void print_to_pdf(const std::filesystem::path& file, std::chrono::milliseconds timeout);
    // The same print, as the PDF's bytes.
    std::string print_to_pdf_data(std::chrono::milliseconds timeout);

    // For a page of our own making, before anything is put into it: scripts off and the
    // page offline, so that whatever its markup says, it runs nothing and fetches nothing.
    void isolate();
    // Replaces the main frame's document with `html` (no request is made for it).
    void set_content(std::string_view html, std::chrono::milliseconds timeout);

    // Closes the page and its browser context; errors are ignored.
    void close();

    struct State;

private:
    Json call(const std::string& session_id, std::string_view method, Json params = Json::object());
    int isolated_context(const Frame& frame);
    std::string main_loader_id();

    Connection& connection_;
    std::string context_id_;
    std::string target_id_;
    std::string session_id_;
    std::filesystem::path download_dir_;
    std::chrono::milliseconds call_timeout_;
    std::shared_ptr<State> state_;
    std::vector<int> tokens_;
    bool closed_ = false;
};

}  // namespace kivotos::cdp
