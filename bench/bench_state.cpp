// state_save: writing a state of 500 clients holding 20,000 pending entries whole.
// state_save_client: a run's save after one client of that state (its members to the
// journal, folded in whenever it reaches half the state), client after client.
#include <optional>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_data.hpp"
#include "office/pending_map.hpp"
#include "office/state_store.hpp"
#include "platform/platform.hpp"

namespace kivotos::bench {
namespace {

constexpr int CLIENTS = 500;
constexpr int PENDING = 20000;

// Deterministic: client i gets 40 entries with Greek names, links and dates.
void generate_state(const std::filesystem::path& path) {
    office::State state = office::State::object();
    int mark = 0;
    for (int c = 0; c < CLIENTS; ++c) {
        const std::string name = "Πελάτης " + std::to_string(c) + " Α.Ε.";
        office::set_saved_mark(state, name, 400000000000LL + c * 1000);
        office::PendingMap pending(state, name);
        for (int k = 0; k < PENDING / CLIENTS; ++k, ++mark) {
            const std::string m = std::to_string(400000100000LL + mark);
            const std::string date = "2026-" + std::string(k % 12 < 9 ? "0" : "") +
                                     std::to_string(k % 12 + 1) + "-" + std::to_string(10 + k % 18);
            pending.set(m, {"https://provider" + std::to_string(k % 7) + ".example/invoice/view?id=" + m +
                                "&token=a1b2c3d4e5f6",
                            k % 10 == 0 ? std::string() : date});
        }
        pending.put_into(state);
    }
    if (auto saved = office::save_state(path, state); !saved) throw std::runtime_error(saved.error());
}

// The generated state, or nothing with the case marked as skipped.
std::optional<office::State> office_state(benchmark::State& st) {
    auto loaded = office::load_state(data_file("state500.json", generate_state));
    if (!loaded) {
        st.SkipWithError(loaded.error().c_str());
        return std::nullopt;
    }
    return std::move(*loaded);
}

// A fresh folder of the case's own under the temporary folder.
std::filesystem::path case_folder(std::string_view name) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("kivotos-bench-" + std::string(name) + "-" + std::to_string(platform::current_pid()));
    std::filesystem::create_directories(dir);
    return dir;
}

void state_save(benchmark::State& st) {
    auto loaded = office_state(st);
    if (!loaded) return;
    const auto out_dir = case_folder("save");
    const auto target = out_dir / "state.json";
    std::size_t pending = 0;
    for (const auto& [key, value] : loaded->items())
        if (key.ends_with("::pending")) pending += value.size();
    for (auto _ : st) {
        if (auto saved = office::save_state(target, *loaded); !saved) {
            st.SkipWithError(saved.error().c_str());
            break;
        }
    }
    st.counters["members"] = static_cast<double>(loaded->size());
    st.counters["pending"] = static_cast<double>(pending);
    st.counters["bytes"] = static_cast<double>(std::filesystem::file_size(target));
    std::error_code ec;
    std::filesystem::remove_all(out_dir, ec);
}

void state_save_client(benchmark::State& st) {
    auto loaded = office_state(st);
    if (!loaded) return;
    office::State state = std::move(*loaded);
    const auto out_dir = case_folder("save-client");
    const auto target = out_dir / "state.json";
    office::set_checkpoint_path(target);  // a run: its first save is whole
    (void)office::save_client_state(target, state, "Πελάτης 0 Α.Ε.");
    int c = 0;
    for (auto _ : st) {
        const std::string name = "Πελάτης " + std::to_string(c % CLIENTS) + " Α.Ε.";
        office::set_saved_mark(state, name, office::saved_mark(state, name) + 1);
        if (auto saved = office::save_client_state(target, state, name); !saved) {
            st.SkipWithError(saved.error().c_str());
            break;
        }
        ++c;
    }
    office::set_checkpoint_path(std::nullopt);
    st.counters["members"] = static_cast<double>(state.size());
    std::error_code ec;
    std::filesystem::remove_all(out_dir, ec);
}

BENCHMARK(state_save)->Unit(benchmark::kMillisecond);
BENCHMARK(state_save_client)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kivotos::bench
