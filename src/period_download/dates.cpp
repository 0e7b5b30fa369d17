#include "period_download/dates.hpp"

#include <array>
#include <cstdio>

#include "common/strings.hpp"

namespace kivotos::period {
namespace {

// Reads a run of `min`..`max` ASCII digits at the front of `s`.
std::optional<int> take_number(std::string_view& s, std::size_t min, std::size_t max) {
    std::size_t n = 0;
    int value = 0;
    while (n < s.size() && n < max && s[n] >= '0' && s[n] <= '9') value = value * 10 + (s[n++] - '0');
    if (n < min) return std::nullopt;
    // A longer run of digits than allowed does not fit the form.
    if (n < s.size() && s[n] >= '0' && s[n] <= '9') return std::nullopt;
    s.remove_prefix(n);
    return value;
}

enum class Order { dmy, ymd };

std::optional<Date> try_form(std::string_view s, Order order, char sep) {
    std::array<int, 3> parts{};
    for (int i = 0; i < 3; ++i) {
        bool year_part = (order == Order::ymd) ? i == 0 : i == 2;
        auto n = year_part ? take_number(s, 4, 4) : take_number(s, 1, 2);
        if (!n) return std::nullopt;
        parts[i] = *n;
        if (i < 2) {
            if (s.empty() || s.front() != sep) return std::nullopt;
            s.remove_prefix(1);
        }
    }
    if (!s.empty()) return std::nullopt;
    int y = order == Order::ymd ? parts[0] : parts[2];
    int m = parts[1];
    int d = order == Order::ymd ? parts[2] : parts[0];
    Date date{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
              std::chrono::day{static_cast<unsigned>(d)}};
    if (!date.ok()) return std::nullopt;
    return date;
}

}  // namespace

std::optional<Date> parse_date(std::string_view text) {
    auto s = trim_view(text);
    if (auto d = try_form(s, Order::dmy, '/')) return d;
    if (auto d = try_form(s, Order::ymd, '-')) return d;
    if (auto d = try_form(s, Order::dmy, '-')) return d;
    if (auto d = try_form(s, Order::dmy, '.')) return d;
    return std::nullopt;
}

std::vector<MonthChunk> month_chunks(Date from, Date to) {
    using namespace std::chrono;
    std::vector<MonthChunk> chunks;
    if (!from.ok() || !to.ok()) return chunks;
    Date current = from;
    while (sys_days{current} <= sys_days{to}) {
        Date month_end = current.year() / current.month() / last;
        Date end = sys_days{month_end} < sys_days{to} ? month_end : to;
        chunks.push_back({current, end});
        current = Date{sys_days{end} + days{1}};
    }
    return chunks;
}

std::string iso_date(Date d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                  static_cast<unsigned>(d.day()));
    return buf;
}

std::string dmy_date(Date d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u/%02u/%04d", static_cast<unsigned>(d.day()), static_cast<unsigned>(d.month()),
                  static_cast<int>(d.year()));
    return buf;
}

std::string month_label(Date d) { return iso_date(d).substr(0, 7); }

}  // namespace kivotos::period
