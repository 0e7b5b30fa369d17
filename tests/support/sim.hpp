#pragma once
// Starts kivotos-sim (the local simulator of myDATA and provider servers) for a test,
// with a scenario, and reads back what it received. Format: tools/sim/README.md.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kivotos::test {

// Host names the standard environment points the system at (all resolve to 127.0.0.1).
inline constexpr std::string_view SIM_MYDATA_HOST = "mydata.aade.localhost";
inline constexpr std::string_view SIM_AADE_SUFFIX = "aade.localhost";
inline constexpr std::string_view SIM_EPSILON_SUFFIX = "epsilon.localhost";
inline constexpr std::string_view SIM_ENTERSOFT_HOSTS = "entersoft.localhost,www.entersoft.localhost";
inline constexpr std::string_view SIM_PEGASUS_HOSTS = "pegasus.localhost";
inline constexpr std::string_view SIM_ESKAP_HOSTS = "eskap.localhost,www.eskap.localhost";
inline constexpr std::string_view SIM_PACED_HOSTS = "entersoft.localhost,paced.localhost";
inline constexpr std::string_view SIM_MEGASOFT_HOST = "megasoft.localhost";
inline constexpr std::string_view SIM_CHALLENGE_HOST = "challenge.localhost";
// The admin host of the simulator itself (request log, scenario replacement).
inline constexpr std::string_view SIM_ADMIN_HOST = "sim.localhost";

// One request as the simulator recorded it.
struct SimRequest {
    int seq = 0;
    std::string host;  // Host header without port, lower case
    std::string method;
    std::string path;
    std::string query;                           // raw query string (without "?"), may be empty
    std::map<std::string, std::string> params;   // decoded query parameters
    std::map<std::string, std::string> headers;  // names in lower case
    int remote_port = 0;                         // client's port: equal ports mean one kept-alive connection

    bool has_header(std::string_view lower_name) const { return headers.count(std::string(lower_name)) != 0; }
};

class Sim {
public:
    // Starts the simulator on a free port with a scenario given as JSON (the text
    // "{port}" anywhere in its strings is replaced by the port). Fails the test
    // (gtest ADD_FAILURE) and returns null when it cannot start.
    static std::unique_ptr<Sim> start(const nlohmann::json& scenario);
    static std::unique_ptr<Sim> start_file(const std::filesystem::path& scenario_file);

    ~Sim();
    Sim(const Sim&) = delete;
    Sim& operator=(const Sim&) = delete;

    int port() const { return port_; }
    // "http://{host}:{port}"
    std::string origin(std::string_view host) const;
    // The myDATA base address on the sim ("http://mydata.aade.localhost:{port}/myDATA").
    std::string mydata_base() const;

    // Every request received so far, in arrival order (admin requests excluded).
    std::vector<SimRequest> requests() const;
    // Only those for one host.
    std::vector<SimRequest> requests_to(std::string_view host) const;
    void clear_requests() const;
    // Replaces the scenario of the running simulator.
    bool load(const nlohmann::json& scenario) const;

    // The KIVOTOS_* overrides that point the system at this simulator.
    std::map<std::string, std::string> env() const;
    // Sets them in this process's environment (for in-process tests).
    void apply_env() const;

    void stop();

private:
    Sim() = default;
    std::string admin_get(const std::string& path) const;
    long pid_ = -1;
    int port_ = 0;
};

// A port on 127.0.0.1 where nothing listens (bound once, then closed).
int closed_port();

}  // namespace kivotos::test
