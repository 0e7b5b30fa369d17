/*
 * Answers the simulator's HTTP requests and keeps a log of them. attach leads requests into
 * handle, which passes those for the admin host to handle_admin and records the others before it
 * looks for an answer among the routes, the e-invoice sites and the myDATA player, in that order.
 * The scenario, the log and the request counters are shared between requests and guarded by one
 * mutex. set_port has to come before load_text, which writes the port into the scenario.
 */
#include "sim_server.hpp"

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "mydata_player.hpp"
#include "sim_text.hpp"

namespace kivotos::sim {

using nlohmann::json;

namespace {

// Cuts off the port and lowers the rest, so that it can be compared with the lowered hosts of the
// scenario. An IPv6 host keeps its colons because the brackets mark its end: [::1]:8080 gives ::1.
std::string host_of(const httplib::Request& req) {
    std::string host = req.get_header_value("Host");
    if (!host.empty() && host.front() == '[') {
        auto close = host.find(']');
        return lower(host.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    }
    auto colon = host.find(':');
    return lower(colon == std::string::npos ? host : host.substr(0, colon));
}

std::map<std::string, std::string> lower_headers(const httplib::Request& req) {
    std::map<std::string, std::string> headers;
    for (const auto& [name, value] : req.headers) {
        std::string key = lower(name);
        // The server library adds the socket's addresses as pseudo headers.
        if (key == "local_addr" || key == "local_port" || key == "remote_addr" || key == "remote_port")
            continue;
        headers.emplace(std::move(key), value);
    }
    return headers;
}

// Empty conditions are skipped and the others must all hold. Request parameters that the route
// does not name are ignored, so a route with page=2 also matches a request with page=2 and size=5.
bool matches(const Route& route, const httplib::Request& req, const std::string& host) {
    if (!route.host.empty() && route.host != host) return false;
    if (!route.method.empty() && route.method != req.method) return false;
    if (!route.path.empty() && route.path != req.path) return false;
    if (!route.path_prefix.empty() && req.path.rfind(route.path_prefix, 0) != 0) return false;
    if (!route.path_suffix.empty() && !req.path.ends_with(route.path_suffix)) return false;
    for (const auto& [name, value] : route.query) {
        auto it = req.params.find(name);
        if (it == req.params.end() || it->second != value) return false;
    }
    return true;
}

void send(const Answer& answer, httplib::Response& res) {
    if (answer.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(answer.delay_ms));
    res.status = answer.status;
    std::string content_type = "text/plain";
    for (const auto& [name, value] : answer.headers) {
        // set_content sets the type itself, so Content-Type is held back and passed there rather
        // than added a second time.
        if (lower(name) == "content-type")
            content_type = value;
        else
            res.headers.emplace(name, value);
    }
    std::string body = answer.body;
    if (!answer.body_file.empty()) {
        std::ifstream in(answer.body_file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        body = text.str();
    }
    res.set_content(body, content_type.c_str());
}

}  // namespace

SimServer::SimServer(std::string log_file) : log_file_(std::move(log_file)) {}

void SimServer::attach(httplib::Server& server) {
    server_ = &server;
    // Keep connections alive as long as a run keeps using them.
    server.set_keep_alive_max_count(1000000);
    server.set_keep_alive_timeout(60);
    // Headers and body go out in separate writes; without this each answer waits for
    // the client's delayed acknowledgement.
    server.set_tcp_nodelay(true);
    // Requests that carry a body go through the ordinary routing, which reads the body
    // first (the pre-routing handler runs before it is read); all others are answered at once.
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (req.method == "POST" || req.method == "PUT") return httplib::Server::HandlerResponse::Unhandled;
        handle(req, res);
        return httplib::Server::HandlerResponse::Handled;
    });
    auto with_body = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
    server.Post(R"(.*)", with_body);
    server.Put(R"(.*)", with_body);
}

std::string SimServer::load_text(const std::string& text) {
    try {
        json scenario_json = json::parse(text);
        substitute_port(scenario_json, port_);
        // Parsing and building happen before the lock and into a local, so a bad scenario leaves
        // the running one and its counters untouched. The counters are cleared with the swap
        // because route_hits_ is keyed by a route's position, which may then mean another route.
        // The log is kept.
        Scenario scenario = load_scenario(scenario_json);
        std::lock_guard lock(mutex_);
        scenario_ = std::move(scenario);
        route_hits_.clear();
        mydata_requests_ = 0;
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

void SimServer::record(const httplib::Request& req, const std::string& host) {
    json entry;
    entry["host"] = host;
    entry["method"] = req.method;
    entry["path"] = req.path;
    auto q = req.target.find('?');
    entry["query"] = q == std::string::npos ? std::string() : req.target.substr(q + 1);
    json params = json::object();
    for (const auto& [name, value] : req.params) params[name] = value;
    entry["params"] = params;
    json headers = json::object();
    for (const auto& [name, value] : lower_headers(req)) headers[name] = value;
    entry["headers"] = headers;
    entry["remote_port"] = req.remote_port;
    std::lock_guard lock(mutex_);
    // Numbering, file line and log entry share one lock, so the file keeps the order of seq. After
    // a reset seq starts at 1 again, while the file goes on growing.
    entry["seq"] = static_cast<int>(log_.size()) + 1;
    if (!log_file_.empty()) {
        std::ofstream out(log_file_, std::ios::app | std::ios::binary);
        out << entry.dump() << "\n";
    }
    log_.push_back(std::move(entry));
}

void SimServer::handle_admin(const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/requests") {
        std::lock_guard lock(mutex_);
        res.set_content(log_.dump(), "application/json");
    } else if (req.path == "/reset" && req.method == "POST") {
        std::lock_guard lock(mutex_);
        log_ = json::array();
        route_hits_.clear();
        mydata_requests_ = 0;
        res.set_content("ok", "text/plain");
    } else if (req.path == "/scenario" && req.method == "POST") {
        // load_text takes the mutex itself, so it must not be held here: std::mutex is not
        // recursive.
        std::string error = load_text(req.body);
        res.status = error.empty() ? 200 : 400;
        res.set_content(error.empty() ? "ok" : error, "text/plain");
    } else if (req.path == "/health") {
        res.set_content("ok", "text/plain");
    } else if (req.path == "/shutdown") {
        res.set_content("bye", "text/plain");
        // Stopping runs on its own thread, so this handler can return its answer without waiting
        // for it.
        std::thread([server = server_] { server->stop(); }).detach();
    } else {
        res.status = 404;
        res.set_content("unknown admin request", "text/plain");
    }
}

void SimServer::handle(const httplib::Request& req, httplib::Response& res) {
    const std::string host = host_of(req);
    if (host == ADMIN_HOST) return handle_admin(req, res);
    record(req, host);

    // The answer is copied out under the lock because a new scenario may replace the original once
    // it is released. send runs after that release, so a delayed answer does not hold up other
    // requests on the mutex.
    std::optional<Answer> answer;
    {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < scenario_.routes.size(); ++i) {
            const Route& route = scenario_.routes[i];
            if (!matches(route, req, host)) continue;
            // hit is the count before this request. With three answers, requests one to four take
            // index 0, 1, 2 and 2: the last repeats.
            int hit = route_hits_[i]++;
            answer = route.answers[std::min<std::size_t>(hit, route.answers.size() - 1)];
            break;
        }
        if (!answer)
            if (const Answer* form = einvoice_answer(scenario_, host, req.path)) answer = *form;
        const Mydata& mydata = scenario_.mydata;
        if (!answer && mydata.enabled && (mydata.host.empty() || mydata.host == host) &&
            req.path == mydata.path) {
            // Counts from 1, and only requests that no route or e-invoice site has answered;
            // by_request can replace the answer for a chosen number.
            int n = ++mydata_requests_;
            auto special = mydata.by_request.find(n);
            answer = special != mydata.by_request.end() ? special->second
                                                        : play_mydata(mydata, req.params, lower_headers(req));
        }
    }
    if (!answer) {
        answer.emplace();
        answer->status = 404;
        answer->body = "not found";
    }
    send(*answer, res);
}

}  // namespace kivotos::sim
