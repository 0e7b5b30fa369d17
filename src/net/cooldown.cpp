/*
 * Reads the cooldown file's text into a JSON object, brings date-times into one fixed-width text
 * form and drops members whose time has passed. The fixed width is what makes this work:
 * live_members compares plain strings, and text order equals time order only while both sides have
 * the same layout with leading zeros. No disk or clock is touched here, as the caller passes in
 * the text and the current time.
 */
#include "net/cooldown.hpp"

#include <cstdio>

#include "common/dates.hpp"

namespace kivotos::net {

namespace {

// The length test comes first, so a caller may ask about positions past the end and gets false
// instead of an out-of-range read.
bool digits(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return false;
    for (std::size_t i = at; i < at + count; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

int number(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

}  // namespace

CooldownCache parse_cooldown_text(std::string_view text) {
    // The last argument turns exceptions off: broken JSON comes back as a discarded value, which
    // the next line turns into an empty object.
    CooldownCache parsed = CooldownCache::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return CooldownCache::object();
    return parsed;
}

std::optional<std::string> comparable_local_datetime(std::string_view text) {
    const auto date = parse_iso_date(text.substr(0, 10));
    if (!date) return std::nullopt;
    int hour = 0, minute = 0, second = 0;
    std::string fraction = "000000";
    std::size_t i = 10;
    // A date alone counts as midnight. Each later block insists on its own separator as long as
    // text is left, so "T09:30" passes with zero seconds, while a fraction straight after the
    // minutes is refused.
    if (i < text.size()) {
        if (text[i] != 'T' && text[i] != ' ') return std::nullopt;
        ++i;
        if (!digits(text, i, 2)) return std::nullopt;
        hour = number(text, i, 2);
        i += 2;
        if (i < text.size()) {
            if (text[i] != ':' || !digits(text, i + 1, 2)) return std::nullopt;
            minute = number(text, i + 1, 2);
            i += 3;
        }
        if (i < text.size()) {
            if (text[i] != ':' || !digits(text, i + 1, 2)) return std::nullopt;
            second = number(text, i + 1, 2);
            i += 3;
        }
        if (i < text.size()) {
            if (text[i] != '.' && text[i] != ',') return std::nullopt;
            std::size_t start = ++i;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
            std::size_t count = i - start;
            if (count < 1 || count > 6) return std::nullopt;
            fraction = std::string(text.substr(start, count));
            // Padding goes on the right because these are decimal places: "5" becomes "500000",
            // half a second.
            fraction.resize(6, '0');
        }
        if (i != text.size()) return std::nullopt;  // a zone or anything else: not local
        if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    }
    char out[40];
    std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d.", date->year, date->month, date->day, hour,
                  minute, second);
    return std::string(out) + fraction;
}

CooldownCache live_members(const CooldownCache& cache, const std::string& now_text) {
    CooldownCache kept = CooldownCache::object();
    if (!cache.is_object()) return kept;
    for (const auto& [key, value] : cache.items()) {
        // The type test must stand before get_ref, which throws on a non-string. A time equal to
        // now_text is dropped.
        if (value.is_string() && value.get_ref<const std::string&>() > now_text) kept[key] = value;
    }
    return kept;
}

}  // namespace kivotos::net
