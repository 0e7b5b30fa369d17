// kivotos-office: writes a generated office (registry, state, a year of client folders)
// into an application folder and the day's documents as a kivotos-sim scenario.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "office_gen.hpp"

namespace {

int usage() {
    std::cerr << "usage: kivotos-office --app DIR --scenario FILE [--clients N] [--docs N] [--months N]\n"
                 "                      [--pdfs-per-month N] [--pending N] [--seed N] [--today YYYY-MM-DD]\n"
                 "                      [--port N] [--einvoice PERCENT] [--no-index]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    kivotos::office::OfficeShape shape;
    std::string app, scenario;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-index") {
            shape.write_indexes = false;
            continue;
        }
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        try {
            if (arg == "--app")
                app = value;
            else if (arg == "--scenario")
                scenario = value;
            else if (arg == "--clients")
                shape.clients = std::stoi(value);
            else if (arg == "--docs")
                shape.new_docs = std::stoi(value);
            else if (arg == "--months")
                shape.history_months = std::stoi(value);
            else if (arg == "--pdfs-per-month")
                shape.history_pdfs = std::stoi(value);
            else if (arg == "--pending")
                shape.pending_per_client = std::stoi(value);
            else if (arg == "--seed")
                shape.seed = std::stoull(value);
            else if (arg == "--today")
                shape.today = value;
            else if (arg == "--port")
                shape.port = std::stoi(value);
            else if (arg == "--einvoice")
                shape.einvoice_percent = std::stoi(value);
            else
                return usage();
        } catch (const std::exception&) {
            return usage();
        }
    }
    if (app.empty() || scenario.empty()) return usage();
    try {
        const auto office = kivotos::office::generate_office(std::filesystem::u8path(app), shape);
        std::ofstream(scenario, std::ios::binary) << office.scenario.dump();
        std::cout << office.names.size() << " clients, " << office.history_pdfs << " PDFs on disk, "
                  << office.new_documents << " new documents (" << office.failing_documents
                  << " on the failing share)\n";
    } catch (const std::exception& e) {
        std::cerr << "kivotos-office: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
