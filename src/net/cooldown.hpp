#pragma once
// The cooldown file: pauses of provider hosts that outlive a run, keyed by host and the
// local address towards it. Pure helpers; the session holds the cache.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.hpp"

namespace kivotos::net {

using CooldownCache = nlohmann::ordered_json;

// The file's object; an empty object when the text is not JSON or not an object.
CooldownCache parse_cooldown_text(std::string_view text);

// An ISO 8601 local date-time (YYYY-MM-DD, optionally T or blank then HH[:MM[:SS[.f]]],
// no zone) as "YYYY-MM-DDTHH:MM:SS.ffffff" for comparisons; absent when not one.
std::optional<std::string> comparable_local_datetime(std::string_view text);

// Members whose value is text later than `now_text` (compared as text), the rest dropped.
CooldownCache live_members(const CooldownCache& cache, const std::string& now_text);

}  // namespace kivotos::net
