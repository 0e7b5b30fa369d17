#include "support/sim.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

namespace kivotos::test {

namespace {

std::filesystem::path sim_bin() {
    const char* bin = std::getenv("KIVOTOS_SIM_BIN");
    return bin ? std::filesystem::path(bin) : std::filesystem::path();
}

// One HTTP/1.0 exchange with the simulator's admin host; the body, or "" on failure.
std::string admin_request(int port, const std::string& method, const std::string& path,
                          const std::string& body) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return {};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return {};
    }
    std::string request =
        method + " " + path + " HTTP/1.0\r\nHost: " + std::string(SIM_ADMIN_HOST) +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;
    for (std::size_t sent = 0; sent < request.size();) {
        ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            ::close(fd);
            return {};
        }
        sent += static_cast<std::size_t>(n);
    }
    std::string answer;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    auto split = answer.find("\r\n\r\n");
    return split == std::string::npos ? std::string() : answer.substr(split + 4);
}

SimRequest request_from(const nlohmann::json& entry) {
    SimRequest r;
    r.seq = entry.value("seq", 0);
    r.host = entry.value("host", "");
    r.method = entry.value("method", "");
    r.path = entry.value("path", "");
    r.query = entry.value("query", "");
    r.remote_port = entry.value("remote_port", 0);
    if (entry.contains("params"))
        for (const auto& [k, v] : entry["params"].items()) r.params[k] = v.get<std::string>();
    if (entry.contains("headers"))
        for (const auto& [k, v] : entry["headers"].items()) r.headers[k] = v.get<std::string>();
    return r;
}

}  // namespace

std::unique_ptr<Sim> Sim::start(const nlohmann::json& scenario) {
    auto dir = std::filesystem::temp_directory_path();
    auto file = dir / ("kivotos-sim-" + std::to_string(::getpid()) + "-" +
                       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".json");
    {
        std::ofstream out(file, std::ios::binary);
        out << scenario.dump();
    }
    auto sim = start_file(file);
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return sim;
}

std::unique_ptr<Sim> Sim::start_file(const std::filesystem::path& scenario_file) {
    std::filesystem::path bin = sim_bin();
    if (bin.empty()) {
        ADD_FAILURE() << "KIVOTOS_SIM_BIN is not set";
        return nullptr;
    }
    int out_pipe[2];
    if (::pipe(out_pipe) != 0) {
        ADD_FAILURE() << "pipe failed";
        return nullptr;
    }
    pid_t pid = ::fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return nullptr;
    }
    if (pid == 0) {
        ::dup2(out_pipe[1], STDOUT_FILENO);
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        std::string bin_text = bin.string(), file_text = scenario_file.string();
        const char* argv[] = {bin_text.c_str(), "--port", "0", "--scenario", file_text.c_str(), nullptr};
        ::execv(bin_text.c_str(), const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    std::unique_ptr<Sim> sim(new Sim());
    sim->pid_ = pid;

    // The first line on its standard output is the port, once it listens.
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out_pipe[0], POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        char buffer[64];
        ssize_t n = ::read(out_pipe[0], buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out_pipe[0]);
    sim->port_ = std::atoi(line.c_str());
    if (sim->port_ <= 0) {
        ADD_FAILURE() << "kivotos-sim did not start (scenario " << scenario_file << ")";
        return nullptr;
    }
    return sim;
}

Sim::~Sim() {
    stop();
}

void Sim::stop() {
    if (pid_ <= 0) return;
    ::kill(static_cast<pid_t>(pid_), SIGTERM);
    int status = 0;
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(static_cast<pid_t>(pid_), &status, WNOHANG) != 0) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(static_cast<pid_t>(pid_), SIGKILL);
    ::waitpid(static_cast<pid_t>(pid_), &status, 0);
    pid_ = -1;
}

std::string Sim::origin(std::string_view host) const {
    return "http://" + std::string(host) + ":" + std::to_string(port_);
}

std::string Sim::mydata_base() const {
    return origin(SIM_MYDATA_HOST) + "/myDATA";
}

std::string Sim::admin_get(const std::string& path) const {
    return admin_request(port_, "GET", path, "");
}

std::vector<SimRequest> Sim::requests() const {
    std::vector<SimRequest> out;
    auto parsed = nlohmann::json::parse(admin_get("/requests"), nullptr, false);
    if (!parsed.is_array()) {
        ADD_FAILURE() << "kivotos-sim request log unreadable";
        return out;
    }
    for (const auto& entry : parsed) out.push_back(request_from(entry));
    return out;
}

std::vector<SimRequest> Sim::requests_to(std::string_view host) const {
    std::vector<SimRequest> out;
    for (auto& r : requests())
        if (r.host == host) out.push_back(std::move(r));
    return out;
}

void Sim::clear_requests() const {
    admin_request(port_, "POST", "/reset", "");
}

bool Sim::load(const nlohmann::json& scenario) const {
    return admin_request(port_, "POST", "/scenario", scenario.dump()) == "ok";
}

std::map<std::string, std::string> Sim::env() const {
    return {
        {"KIVOTOS_MYDATA_PROD", mydata_base()},
        {"KIVOTOS_MYDATA_DEV", mydata_base()},
        {"KIVOTOS_AADE_HOST_SUFFIX", std::string(SIM_AADE_SUFFIX)},
        {"KIVOTOS_EPSILON_HOST_SUFFIX", std::string(SIM_EPSILON_SUFFIX)},
        {"KIVOTOS_ENTERSOFT_HOSTS", std::string(SIM_ENTERSOFT_HOSTS)},
        {"KIVOTOS_PEGASUS_HOSTS", std::string(SIM_PEGASUS_HOSTS)},
        {"KIVOTOS_ESKAP_HOSTS", std::string(SIM_ESKAP_HOSTS)},
        {"KIVOTOS_PACED_HOSTS", std::string(SIM_PACED_HOSTS)},
        {"KIVOTOS_MEGASOFT_HOST", std::string(SIM_MEGASOFT_HOST)},
        {"KIVOTOS_CHALLENGE_HOST", std::string(SIM_CHALLENGE_HOST)},
    };
}

void Sim::apply_env() const {
    for (const auto& [name, value] : env()) ::setenv(name.c_str(), value.c_str(), 1);
}

int closed_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0) ::close(fd);
    return port;
}

}  // namespace kivotos::test
