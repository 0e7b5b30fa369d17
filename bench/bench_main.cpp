// kivotos-bench: Google Benchmark driver. `--data DIR` reads the inputs from DIR;
// without it they are generated into a temporary folder removed at the end.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_data.hpp"

namespace kivotos::bench {
namespace {

std::filesystem::path g_dir;
bool g_given = false;
int g_office_clients = 300;

}  // namespace

const std::filesystem::path& data_dir() {
    return g_dir;
}
bool data_given() {
    return g_given;
}
int office_clients() {
    return g_office_clients;
}
void set_office_clients(int clients) {
    g_office_clients = clients;
}
void set_data_dir(const std::filesystem::path& dir, bool given) {
    g_dir = dir;
    g_given = given;
}

std::filesystem::path data_file(std::string_view name,
                                const std::function<void(const std::filesystem::path&)>& generate) {
    const auto path = g_dir / std::filesystem::path(std::u8string(name.begin(), name.end()));
    if (std::filesystem::exists(path)) return path;
    if (g_given) {
        std::fprintf(stderr, "kivotos-bench: %s is missing from the data folder %s\n",
                     std::string(name).c_str(), g_dir.string().c_str());
        std::exit(2);
    }
    generate(path);
    return path;
}

}  // namespace kivotos::bench

int main(int argc, char** argv) {
    std::vector<char*> rest;
    std::filesystem::path data;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc) {
            data = argv[++i];
        } else if (std::strncmp(argv[i], "--data=", 7) == 0) {
            data = argv[i] + 7;
        } else if (std::strcmp(argv[i], "--office-clients") == 0 && i + 1 < argc) {
            const int clients = std::atoi(argv[++i]);
            if (clients <= 0) {
                std::fprintf(stderr, "kivotos-bench: --office-clients needs a number above 0\n");
                return 2;
            }
            kivotos::bench::set_office_clients(clients);
        } else {
            rest.push_back(argv[i]);
        }
    }
    // Arguments first: a wrong one (or --help) ends the program here, before a temporary
    // folder exists that nothing would remove.
    int n = static_cast<int>(rest.size());
    rest.push_back(nullptr);
    benchmark::Initialize(&n, rest.data());
    if (benchmark::ReportUnrecognizedArguments(n, rest.data())) return 2;

    bool generated = false;
    if (data.empty()) {
        std::random_device rd;
        data = std::filesystem::temp_directory_path() / ("kivotos-bench-" + std::to_string(rd()));
        std::filesystem::create_directories(data);
        generated = true;
    } else if (!std::filesystem::is_directory(data)) {
        std::fprintf(stderr, "kivotos-bench: --data %s is not a folder\n", data.string().c_str());
        return 2;
    }
    kivotos::bench::set_data_dir(std::filesystem::absolute(data), !generated);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (generated) {
        std::error_code ec;
        std::filesystem::remove_all(data, ec);
    }
    return 0;
}
