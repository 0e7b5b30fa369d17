#pragma once
// The state behind FetchSession (shared by guarded_fetch.cpp, breaker.cpp, pacing.cpp).
#include <map>
#include <optional>
#include <set>

#include "net/cooldown.hpp"
#include "net/guarded_fetch.hpp"
#include "net/http_client.hpp"

namespace kivotos::net {

struct FetchSession::Impl {
    FetchHooks hooks;
    HostSettings settings;
    HttpClient http;

    std::map<std::string, int> failures;
    std::set<std::string> tripped;
    std::map<std::string, int> skipped;
    std::optional<std::filesystem::path> cooldown_path;
    std::optional<CooldownCache> cooldown_cache;  // read at most once per run
    bool cooldown_unreadable = false;             // then the file is never written back
    std::map<std::string, std::string> cooldown_keys;
    std::set<std::string> announced;
    std::map<std::string, std::chrono::steady_clock::time_point> last_starts;

    CooldownCache& cache();
};

}  // namespace kivotos::net
