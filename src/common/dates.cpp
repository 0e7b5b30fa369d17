#include "common/dates.hpp"

#include <cstdio>
#include <ctime>

#include "common/strings.hpp"

namespace kivotos {

std::tm local_tm(Clock::time_point now) {
    const std::time_t t = Clock::to_time_t(now);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    return tm;
}

std::string local_time_text(Clock::time_point now, const char* format) {
    const std::tm tm = local_tm(now);
    char buf[64];
    const std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

bool valid_date(const Date& d) {
    if (d.year < 1 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1) return false;
    const std::chrono::year_month_day ymd{std::chrono::year{d.year},
                                          std::chrono::month{static_cast<unsigned>(d.month)},
                                          std::chrono::day{static_cast<unsigned>(d.day)}};
    return ymd.ok();
}

std::string format_iso_date(const Date& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

std::string format_dmy_date(const Date& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d.day, d.month, d.year);
    return buf;
}

std::optional<Date> parse_iso_date(std::string_view t) {
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
    auto num = [&](std::size_t from, std::size_t len) {
        int v = 0;
        for (std::size_t i = from; i < from + len; ++i) {
            if (t[i] < '0' || t[i] > '9') return -1;
            v = v * 10 + (t[i] - '0');
        }
        return v;
    };
    const Date d{num(0, 4), num(5, 2), num(8, 2)};
    if (!valid_date(d)) return std::nullopt;
    return d;
}

namespace {

// A run of `min` to `max` ASCII digits at the front of `s`, taken off it; nothing when
// the run is shorter or longer.
std::optional<int> take_number(std::string_view& s, std::size_t min, std::size_t max) {
    std::size_t n = 0;
    int value = 0;
    while (n < s.size() && n < max && s[n] >= '0' && s[n] <= '9') value = value * 10 + (s[n++] - '0');
    if (n < min) return std::nullopt;
    if (n < s.size() && s[n] >= '0' && s[n] <= '9') return std::nullopt;
    s.remove_prefix(n);
    return value;
}

enum class Order { day_first, year_first };

std::optional<Date> read_form(std::string_view s, Order order, char separator) {
    int parts[3] = {};
    for (int i = 0; i < 3; ++i) {
        const bool year_part = order == Order::year_first ? i == 0 : i == 2;
        const auto n = year_part ? take_number(s, 4, 4) : take_number(s, 1, 2);
        if (!n) return std::nullopt;
        parts[i] = *n;
        if (i < 2) {
            if (s.empty() || s.front() != separator) return std::nullopt;
            s.remove_prefix(1);
        }
    }
    if (!s.empty()) return std::nullopt;
    const Date date =
        order == Order::year_first ? Date{parts[0], parts[1], parts[2]} : Date{parts[2], parts[1], parts[0]};
    if (!valid_date(date)) return std::nullopt;
    return date;
}

}  // namespace

std::optional<Date> parse_date(std::string_view text) {
    const std::string_view s = trim_view(text);
    if (auto d = read_form(s, Order::day_first, '/')) return d;
    if (auto d = read_form(s, Order::year_first, '-')) return d;
    if (auto d = read_form(s, Order::day_first, '-')) return d;
    if (auto d = read_form(s, Order::day_first, '.')) return d;
    return std::nullopt;
}

Date add_days(const Date& d, int days) {
    const std::chrono::sys_days base{std::chrono::year{d.year} /
                                     std::chrono::month{static_cast<unsigned>(d.month)} /
                                     std::chrono::day{static_cast<unsigned>(d.day)}};
    const std::chrono::year_month_day r{base + std::chrono::days{days}};
    return {static_cast<int>(r.year()), static_cast<int>(static_cast<unsigned>(r.month())),
            static_cast<int>(static_cast<unsigned>(r.day()))};
}

Date last_day_of_month(const Date& d) {
    const std::chrono::year_month_day_last last{
        std::chrono::year{d.year} / std::chrono::month{static_cast<unsigned>(d.month)} / std::chrono::last};
    return {d.year, d.month, static_cast<int>(static_cast<unsigned>(last.day()))};
}

Date local_date(Clock::time_point now) {
    const std::tm tm = local_tm(now);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

std::string today_iso(Clock::time_point now) {
    return format_iso_date(local_date(now));
}

std::string yesterday_iso(Clock::time_point now) {
    return format_iso_date(add_days(local_date(now), -1));
}

std::string local_datetime_text(Clock::time_point now) {
    return local_time_text(now, "%Y-%m-%d %H:%M:%S");
}

std::string local_iso_seconds(Clock::time_point now) {
    return local_time_text(now, "%Y-%m-%dT%H:%M:%S");
}

}  // namespace kivotos
