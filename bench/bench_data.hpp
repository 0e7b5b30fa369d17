#pragma once
// Where kivotos-bench finds its inputs: the folder given with --data DIR, or a
// temporary folder that the deterministic generators of the benchmark files fill.
#include <filesystem>
#include <functional>
#include <string_view>

namespace kivotos::bench {

// The data folder (set by the driver before any benchmark runs).
const std::filesystem::path& data_dir();

// Whether the folder came from --data (then nothing is generated into it).
bool data_given();

// data_dir()/name. With generated data, `generate` writes the file (or folder) first
// when it is not there yet; with --data a missing input aborts with a message.
std::filesystem::path data_file(std::string_view name,
                                const std::function<void(const std::filesystem::path&)>& generate);

// The index of 100,000 rows (about 35 MB) that the index and search benchmarks share.
std::filesystem::path index_100k_file();

// The number of clients of the office benchmarks (--office-clients N, default 300).
int office_clients();

// Used by the driver only.
void set_data_dir(const std::filesystem::path& dir, bool given);
void set_office_clients(int clients);

}  // namespace kivotos::bench
