#include "cdp/page.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "cdp/error.hpp"
#include "common/atomic_file.hpp"
#include "platform/base64.hpp"
#include "platform/platform.hpp"

namespace kivotos::cdp {

// What the reader thread updates from events: the cross-origin frame sessions
// attached under this page and the requests in flight.
struct Page::State {
    std::mutex mutex;
    std::set<std::string> sessions;           // the page's own and its frames'
    std::vector<std::string> frame_sessions;  // attach order
    std::set<std::string> inflight;           // "session/request"
    std::chrono::steady_clock::time_point last_network_change = std::chrono::steady_clock::now();

    bool owns(const std::string& session) {
        std::lock_guard lock(mutex);
        return sessions.count(session) > 0;
    }
};

namespace {
const Json AUTO_ATTACH = {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}};

std::string frame_address(const Json& frame) {
    return frame.value("url", std::string()) + frame.value("urlFragment", std::string());
}

void collect_frames(const Json& tree, const std::string& session, std::vector<Frame>& out,
                    std::map<std::string, std::size_t>& index) {
    const Json& frame = tree["frame"];
    std::string id = frame.value("id", "");
    auto found = index.find(id);
    if (found == index.end()) {
        index[id] = out.size();
        out.push_back({id, frame_address(frame), session});
    } else {
        // A cross-origin frame is also listed by its parent; its own session knows it best.
        out[found->second] = {id, frame_address(frame), session};
    }
    if (auto children = tree.find("childFrames"); children != tree.end())
        for (const auto& child : *children) collect_frames(child, session, out, index);
}

std::string remote_text(const Json& result) {
    const Json& value = result.contains("value") ? result["value"] : Json();
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return "";
    return value.dump();
}

void throw_if_exception(const Json& answer, std::string_view what) {
    if (auto details = answer.find("exceptionDetails"); details != answer.end()) {
        std::string text = details->value("text", std::string("exception"));
        if (auto ex = details->find("exception"); ex != details->end())
            text += " " + ex->value("description", std::string());
        throw Error(ErrorKind::script, std::string(what) + ": " + text);
    }
}
}  // namespace

void Download::save_as(const std::filesystem::path& path) const {
    std::error_code ec;
    std::filesystem::rename(file, path, ec);
    if (!ec) return;
    // Across file systems a rename fails; copy instead.
    std::filesystem::copy_file(file, path, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(file, ec);
}

Page::Page(Connection& connection, std::string context_id, std::string target_id, std::string session_id,
           std::filesystem::path download_dir, std::chrono::milliseconds call_timeout)
    : connection_(connection),
      context_id_(std::move(context_id)),
      target_id_(std::move(target_id)),
      session_id_(std::move(session_id)),
      download_dir_(std::move(download_dir)),
      call_timeout_(call_timeout),
      state_(std::make_shared<State>()) {
    state_->sessions.insert(session_id_);
    Connection* conn = &connection_;
    auto state = state_;
    // Frames from other sites live in other processes: each is attached as its own
    // target and held paused until its network events are switched on.
    tokens_.push_back(connection_.subscribe(
        "Target.attachedToTarget", [state, conn](const Json& params, const std::string& parent) {
            if (!state->owns(parent)) return;
            std::string child = params.value("sessionId", "");
            const Json& info = params["targetInfo"];
            if (info.value("type", "") == "iframe") {
                {
                    std::lock_guard lock(state->mutex);
                    state->sessions.insert(child);
                    state->frame_sessions.push_back(child);
                }
                conn->post("Network.enable", Json::object(), child);
                conn->post("Target.setAutoAttach", AUTO_ATTACH, child);
            }
            conn->post("Runtime.runIfWaitingForDebugger", Json::object(), child);
        }));
    tokens_.push_back(
        connection_.subscribe("Target.detachedFromTarget", [state](const Json& params, const std::string&) {
            std::string child = params.value("sessionId", "");
            std::lock_guard lock(state->mutex);
            if (state->sessions.erase(child) == 0) return;
            std::erase(state->frame_sessions, child);
            std::erase_if(state->inflight,
                          [&](const std::string& key) { return key.rfind(child + "/", 0) == 0; });
            state->last_network_change = std::chrono::steady_clock::now();
        }));
    auto network = [state](bool started) {
        return [state, started](const Json& params, const std::string& session) {
            std::lock_guard lock(state->mutex);
            if (!state->sessions.count(session)) return;
            std::string key = session + "/" + params.value("requestId", "");
            if (started)
                state->inflight.insert(key);
            else
                state->inflight.erase(key);
            state->last_network_change = std::chrono::steady_clock::now();
        };
    };
    tokens_.push_back(connection_.subscribe("Network.requestWillBeSent", network(true)));
    tokens_.push_back(connection_.subscribe("Network.loadingFinished", network(false)));
    tokens_.push_back(connection_.subscribe("Network.loadingFailed", network(false)));

    try {
        call(session_id_, "Page.enable");
        call(session_id_, "Page.setLifecycleEventsEnabled", {{"enabled", true}});
        call(session_id_, "Network.enable");
        call(session_id_, "Target.setAutoAttach", AUTO_ATTACH);
    } catch (...) {
        close();
        throw;
    }
}

Page::~Page() {
    close();
}

Json Page::call(const std::string& session_id, std::string_view method, Json params) {
    return connection_.call(method, std::move(params), session_id, call_timeout_);
}

std::string Page::main_loader_id() {
    auto tree = call(session_id_, "Page.getFrameTree");
    return tree["frameTree"]["frame"].value("loaderId", "");
}

void Page::go_to(std::string_view url, std::chrono::milliseconds timeout) {
    auto start = std::chrono::steady_clock::now();
    EventWaiter loads(connection_, "Page.lifecycleEvent", [this](const Json& p, const std::string& session) {
        return session == session_id_ && p.value("name", "") == "load" &&
               p.value("frameId", "") == target_id_;
    });
    auto answer = connection_.call("Page.navigate", {{"url", url}}, session_id_, timeout);
    if (auto error = answer.value("errorText", std::string()); !error.empty())
        throw Error(ErrorKind::protocol, "navigating to the page failed: " + error);
    std::string loader = answer.value("loaderId", "");
    if (loader.empty() || answer.value("isDownload", false)) return;  // same-document or a download
    auto left = timeout - std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - start);
    loads.wait(std::max(left, std::chrono::milliseconds(0)), "waiting for the page's load event",
               [&](const Json& p) { return p.value("loaderId", "") == loader; });
}

void Page::reload(std::chrono::milliseconds timeout) {
    std::string before = main_loader_id();
    EventWaiter loads(connection_, "Page.lifecycleEvent", [this](const Json& p, const std::string& session) {
        return session == session_id_ && p.value("name", "") == "load" &&
               p.value("frameId", "") == target_id_;
    });
    connection_.call("Page.reload", Json::object(), session_id_, timeout);
    loads.wait(timeout, "waiting for the reloaded page's load event",
               [&](const Json& p) { return p.value("loaderId", "") != before; });
}

std::string Page::url() {
    auto tree = call(session_id_, "Page.getFrameTree");
    return frame_address(tree["frameTree"]["frame"]);
}

std::vector<Frame> Page::frames() {
    std::vector<Frame> out;
    std::map<std::string, std::size_t> index;
    collect_frames(call(session_id_, "Page.getFrameTree")["frameTree"], session_id_, out, index);
    std::vector<std::string> children;
    {
        std::lock_guard lock(state_->mutex);
        children = state_->frame_sessions;
    }
    for (const auto& child : children) {
        try {
            collect_frames(call(child, "Page.getFrameTree")["frameTree"], child, out, index);
        } catch (const Error& e) {
            if (e.kind() != ErrorKind::closed && e.kind() != ErrorKind::protocol) throw;
            if (connection_.closed()) throw;
            // The frame went away between listing and asking; leave it out.
        }
    }
    return out;
}

Frame Page::main_frame() {
    auto tree = call(session_id_, "Page.getFrameTree");
    const Json& frame = tree["frameTree"]["frame"];
    return {frame.value("id", ""), frame_address(frame), session_id_};
}

int Page::isolated_context(const Frame& frame) {
    // A world of our own: the page's scripts cannot tamper with what we read, and
    // it exists for every frame without tracking execution contexts.
    auto world = call(frame.session_id, "Page.createIsolatedWorld",
                      {{"frameId", frame.id}, {"worldName", "kivotos"}, {"grantUniveralAccess", false}});
    return world.value("executionContextId", 0);
}

std::string Page::evaluate(const Frame& frame, std::string_view expression) {
    int context = isolated_context(frame);
    auto answer = call(frame.session_id, "Runtime.evaluate",
                       {{"expression", expression},
                        {"contextId", context},
                        {"returnByValue", true},
                        {"awaitPromise", true}});
    throw_if_exception(answer, "evaluating a script");
    return remote_text(answer["result"]);
}

void Page::wait(std::chrono::milliseconds duration) {
    auto deadline = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < deadline) {
        if (connection_.closed())
            throw Error(ErrorKind::closed, std::string("waiting: ") + CONNECTION_CLOSED_TEXT);
        std::this_thread::sleep_for(
            std::min(std::chrono::milliseconds(50), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                        deadline - std::chrono::steady_clock::now()) +
                                                        std::chrono::milliseconds(1)));
    }
}

std::vector<AccessibleControl> Page::accessible_controls(const Frame& frame) {
    auto tree = call(frame.session_id, "Accessibility.getFullAXTree", {{"frameId", frame.id}});
    std::vector<AccessibleControl> found;
    for (const auto& node : tree.value("nodes", Json::array())) {
        if (node.value("ignored", false)) continue;
        if (!node.contains("role")) continue;
        const Json role = node["role"].value("value", Json());
        if (role != "button" && role != "link") continue;
        long backend = node.value("backendDOMNodeId", 0L);
        if (backend == 0) continue;
        std::string accessible =
            node.contains("name") && node["name"].contains("value") && node["name"]["value"].is_string()
                ? node["name"]["value"].get<std::string>()
                : std::string();
        found.push_back({role == "button" ? Role::button : Role::link, std::move(accessible),
                         Element{frame.session_id, "", backend}});
    }
    return found;
}

std::vector<Element> Page::find_by_role(const Frame& frame, Role role, const NameMatch& name) {
    std::vector<Element> found;
    for (auto& control : accessible_controls(frame))
        if (control.role == role && name_matches(control.name, name))
            found.push_back(std::move(control.element));
    return found;
}

std::vector<Element> Page::find_by_css(const Frame& frame, std::string_view selector,
                                       std::optional<std::string_view> text) {
    int context = isolated_context(frame);
    Json sel = std::string(selector);
    Json needle = text ? Json(std::string(*text)) : Json();
    std::string script =
        "(() => { const t = " + needle.dump() +
        "; const n = t === null ? null : t.toLowerCase();"
        " return Array.from(document.querySelectorAll(" +
        sel.dump() +
        ")).filter(e => n === null || (e.innerText || e.textContent || '').toLowerCase().includes(n));"
        " })()";
    auto answer = call(frame.session_id, "Runtime.evaluate",
                       {{"expression", script}, {"contextId", context}, {"returnByValue", false}});
    throw_if_exception(answer, "finding elements by selector");
    std::string array = answer["result"].value("objectId", "");
    std::vector<Element> found;
    if (array.empty()) return found;
    auto props =
        call(frame.session_id, "Runtime.getProperties", {{"objectId", array}, {"ownProperties", true}});
    std::vector<std::pair<long, std::string>> indexed;
    for (const auto& p : props.value("result", Json::array())) {
        std::string key = p.value("name", "");
        if (key.empty() || key.find_first_not_of("0123456789") != std::string::npos) continue;
        if (!p.contains("value")) continue;
        std::string object = p["value"].value("objectId", "");
        if (!object.empty()) indexed.emplace_back(std::stol(key), object);
    }
    std::sort(indexed.begin(), indexed.end());
    for (auto& [i, object] : indexed) found.push_back({frame.session_id, object, 0});
    return found;
}

void Page::click(const Element& element) {
    std::string object = element.object_id;
    if (object.empty()) {
        auto resolved =
            call(element.session_id, "DOM.resolveNode", {{"backendNodeId", element.backend_node_id}});
        object = resolved["object"].value("objectId", "");
        if (object.empty()) throw Error(ErrorKind::protocol, "click: the element is gone");
    }
    // The click counts as the user's (userGesture), so downloads and pop-ups that
    // need a gesture work as for a person.
    auto answer =
        call(element.session_id, "Runtime.callFunctionOn",
             {{"objectId", object},
              {"functionDeclaration",
               "function() { this.scrollIntoView({block: 'center', inline: 'center'});"
               " if (typeof this.click === 'function') this.click();"
               " else this.dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true})); }"},
              {"userGesture", true},
              {"returnByValue", true}});
    throw_if_exception(answer, "click");
}

void Page::wait_for_selector(std::string_view selector, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    Json sel = std::string(selector);
    std::string script = "(() => { for (const e of document.querySelectorAll(" + sel.dump() +
                         ")) { const s = getComputedStyle(e); const r = e.getBoundingClientRect();"
                         " if (s.visibility !== 'hidden' && r.width > 0 && r.height > 0) return true; }"
                         " return false; })()";
    for (;;) {
        try {
            if (evaluate(main_frame(), script) == "true") return;
        } catch (const Error& e) {
            // Between documents there may be no frame to ask; only a dead browser ends the wait.
            if (e.kind() == ErrorKind::closed || connection_.closed()) throw;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            throw Error(ErrorKind::timeout, "waiting for selector " + sel.dump() +
                                                " to be visible: timeout of " +
                                                std::to_string(timeout.count()) + " ms exceeded");
        wait(std::chrono::milliseconds(100));
    }
}

Download Page::expect_download(const std::function<void()>& action, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    EventWaiter begins(connection_, "Browser.downloadWillBegin", {});
    EventWaiter progress(connection_, "Browser.downloadProgress", [](const Json& p, const std::string&) {
        std::string s = p.value("state", "");
        return s == "completed" || s == "canceled";
    });
    action();
    auto left = [&] {
        return std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                          deadline - std::chrono::steady_clock::now()));
    };
    Json begin = begins.wait(left(), "waiting for the download to start");
    std::string guid = begin.value("guid", "");
    Json end = progress.wait(left(), "waiting for the download to finish",
                             [&](const Json& p) { return p.value("guid", "") == guid; });
    if (end.value("state", "") != "completed") throw Error(ErrorKind::protocol, "the download was canceled");
    Download download;
    download.file = end.contains("filePath") ? platform::to_path(end["filePath"].get<std::string>())
                                             : download_dir_ / guid;
    download.suggested_name = begin.value("suggestedFilename", "");
    download.url = begin.value("url", "");
    return download;
}

void Page::wait_for_network_idle(std::chrono::milliseconds timeout, std::chrono::milliseconds quiet) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // With nothing in flight, sleep just until the quiet time would be over.
        auto next_look = std::chrono::milliseconds(50);
        {
            std::lock_guard lock(state_->mutex);
            if (state_->inflight.empty()) {
                const auto quiet_for = std::chrono::steady_clock::now() - state_->last_network_change;
                if (quiet_for >= quiet) return;
                next_look = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(quiet - quiet_for),
                                       std::chrono::milliseconds(1), next_look);
            }
        }
        if (std::chrono::steady_clock::now() >= deadline)
            throw Error(ErrorKind::timeout, "waiting for network idle: timeout of " +
                                                std::to_string(timeout.count()) + " ms exceeded");
        wait(next_look);
    }
}

std::string Page::print_to_pdf_data(std::chrono::milliseconds timeout) {
    auto answer = connection_.call("Page.printToPDF",
                                   {{"paperWidth", 8.27}, {"paperHeight", 11.69}, {"printBackground", true}},
                                   session_id_, timeout);
    auto bytes = platform::base64_decode(answer.value("data", ""));
    if (!bytes) throw Error(ErrorKind::protocol, "printing: the browser sent malformed data");
    return std::move(*bytes);
}

void Page::print_to_pdf(const std::filesystem::path& file, std::chrono::milliseconds timeout) {
    if (auto written = write_file_atomic(file, print_to_pdf_data(timeout)); !written)
        throw Error(ErrorKind::protocol,
                    "printing: cannot write " + platform::from_path(file) + ": " + written.error());
}

void Page::isolate() {
    call(session_id_, "Emulation.setScriptExecutionDisabled", {{"value", true}});
    // Every request the page would make, navigations of its frames included, is held by
    // the browser and failed here.
    Connection* conn = &connection_;
    const std::string session = session_id_;
    tokens_.push_back(connection_.subscribe("Fetch.requestPaused", [conn, session](const Json& params,
                                                                                   const std::string& from) {
        if (from != session) return;
        conn->post("Fetch.failRequest",
                   {{"requestId", params.value("requestId", "")}, {"errorReason", "BlockedByClient"}}, from);
    }));
    call(session_id_, "Fetch.enable", {{"patterns", Json::array({{{"urlPattern", "*"}}})}});
    // And offline besides, where the browser still has the (deprecated) switch.
    try {
        call(session_id_, "Network.emulateNetworkConditions",
             {{"offline", true}, {"latency", 0}, {"downloadThroughput", -1}, {"uploadThroughput", -1}});
    } catch (const Error& e) {
        if (e.kind() != ErrorKind::protocol) throw;
    }
}

void Page::set_content(std::string_view html, std::chrono::milliseconds timeout) {
    connection_.call("Page.setDocumentContent", {{"frameId", target_id_}, {"html", html}}, session_id_,
                     timeout);
}

void Page::close() {
    if (closed_) return;
    closed_ = true;
    for (int token : tokens_) connection_.unsubscribe(token);
    tokens_.clear();
    if (!connection_.closed()) {
        // Not waited for: the next page has its own context, and the browser's end
        // disposes of any context left.
        try {
            connection_.post("Target.disposeBrowserContext", {{"browserContextId", context_id_}}, "");
        } catch (const Error&) {
        }
    }
    platform::remove_tree(download_dir_);
}

}  // namespace kivotos::cdp
