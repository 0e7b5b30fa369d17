#pragma once
// The request handling of the simulator: admin host, request log, routes, myDATA.
#include <map>
#include <mutex>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "scenario.hpp"

namespace kivotos::sim {

inline constexpr const char* ADMIN_HOST = "sim.localhost";

class SimServer {
public:
    explicit SimServer(std::string log_file);
    void attach(httplib::Server& server);
    void set_port(int port) { port_ = port; }
    // Loads a scenario (JSON text); the error text, or empty on success.
    std::string load_text(const std::string& text);

private:
    void handle(const httplib::Request& req, httplib::Response& res);
    void handle_admin(const httplib::Request& req, httplib::Response& res);
    void record(const httplib::Request& req, const std::string& host);

    httplib::Server* server_ = nullptr;
    std::string log_file_;
    int port_ = 0;
    std::mutex mutex_;
    Scenario scenario_;
    std::map<std::size_t, int> route_hits_;
    int mydata_requests_ = 0;
    nlohmann::json log_ = nlohmann::json::array();
};

}  // namespace kivotos::sim
