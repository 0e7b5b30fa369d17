// kivotos-sim: one local process that plays myDATA and the providers' servers for the
// tests, the demo and the benchmarks. Scenario format: README.md beside this file.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include <httplib.h>

#include "sim_server.hpp"

namespace {

int usage() {
    std::cerr << "usage: kivotos-sim [--port N] [--scenario FILE] [--log FILE]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    std::string scenario_file, log_file;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc) return usage();
        if (arg == "--port")
            port = std::atoi(argv[++i]);
        else if (arg == "--scenario")
            scenario_file = argv[++i];
        else if (arg == "--log")
            log_file = argv[++i];
        else
            return usage();
    }

    // SIGTERM/SIGINT end the server from a thread of their own (no work in a handler).
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    httplib::Server server;
    kivotos::sim::SimServer sim(log_file);
    sim.attach(server);

    int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                          : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) {
        std::cerr << "kivotos-sim: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    sim.set_port(bound);
    if (!scenario_file.empty()) {
        std::ifstream in(scenario_file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string error = sim.load_text(text.str());
        if (!in || !error.empty()) {
            std::cerr << "kivotos-sim: bad scenario " << scenario_file << ": " << error << "\n";
            return 1;
        }
    }

    std::thread signal_waiter([&server, stop_signals] {
        int signal_number = 0;
        sigwait(&stop_signals, &signal_number);
        server.stop();
    });
    signal_waiter.detach();

    std::cout << bound << std::endl;
    server.listen_after_bind();
    return 0;
}
