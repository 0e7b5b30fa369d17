#include "common/state_json.hpp"

#include <charconv>
#include <unordered_map>

#include "common/csv.hpp"
#include "common/utf8.hpp"

namespace kivotos {
namespace {

// A direct writer: the state is written whole at every save and can hold tens of
// thousands of pending entries, so this avoids the general dumper's per-value
// overhead. Its output is byte for byte that of OrderedJson::dump(2) with non-ASCII
// kept (checked by the tests).
class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    void value(const OrderedJson& v, int depth) {
        switch (v.type()) {
            case OrderedJson::value_t::object:
                object(v, depth);
                break;
            case OrderedJson::value_t::array:
                array(v, depth);
                break;
            case OrderedJson::value_t::string:
                string(v.get_ref<const std::string&>());
                break;
            case OrderedJson::value_t::number_integer:
                integer(v.get<std::int64_t>());
                break;
            case OrderedJson::value_t::number_unsigned:
                integer(v.get<std::uint64_t>());
                break;
            default:
                out_ += v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
                break;
        }
    }

private:
    void indent(int depth) { out_.append(static_cast<std::size_t>(depth) * 2, ' '); }

    void object(const OrderedJson& v, int depth) {
        if (v.empty()) {
            out_ += "{}";
            return;
        }
        out_ += "{\n";
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first) out_ += ",\n";
            first = false;
            indent(depth + 1);
            string(it.key());
            out_ += ": ";
            value(it.value(), depth + 1);
        }
        out_ += '\n';
        indent(depth);
        out_ += '}';
    }

    void array(const OrderedJson& v, int depth) {
        if (v.empty()) {
            out_ += "[]";
            return;
        }
        out_ += "[\n";
        bool first = true;
        for (const auto& e : v) {
            if (!first) out_ += ",\n";
            first = false;
            indent(depth + 1);
            value(e, depth + 1);
        }
        out_ += '\n';
        indent(depth);
        out_ += ']';
    }

    void string(const std::string& s) {
        if (!is_valid_utf8(s)) {
            // Rare: leave the replacement of broken bytes to the library's rules.
            out_ += OrderedJson(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            return;
        }
        out_ += '"';
        static constexpr char hex[] = "0123456789abcdef";
        std::size_t run = 0;  // start of the bytes not yet copied
        for (std::size_t i = 0; i < s.size(); ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (c >= 0x20 && c != '"' && c != '\\') continue;
            out_.append(s, run, i - run);
            run = i + 1;
            switch (c) {
                case '"':
                    out_ += "\\\"";
                    break;
                case '\\':
                    out_ += "\\\\";
                    break;
                case '\b':
                    out_ += "\\b";
                    break;
                case '\f':
                    out_ += "\\f";
                    break;
                case '\n':
                    out_ += "\\n";
                    break;
                case '\r':
                    out_ += "\\r";
                    break;
                case '\t':
                    out_ += "\\t";
                    break;
                default:
                    out_ += "\\u00";
                    out_ += hex[(c >> 4) & 0xF];
                    out_ += hex[c & 0xF];
            }
        }
        out_.append(s, run, s.size() - run);
        out_ += '"';
    }

    template <typename Int>
    void integer(Int n) {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, n);
        out_.append(buf, r.ptr);
    }

    std::string& out_;
};

// Equal values with the same types all the way down, so equal values also have equal
// text (the library's own == takes 5 and 5.0 for the same value).
bool same_value(const OrderedJson& a, const OrderedJson& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case OrderedJson::value_t::object: {
            if (a.size() != b.size()) return false;
            for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
                if (x.key() != y.key() || !same_value(x.value(), y.value())) return false;
            return true;
        }
        case OrderedJson::value_t::array: {
            if (a.size() != b.size()) return false;
            for (std::size_t i = 0; i < a.size(); ++i)
                if (!same_value(a[i], b[i])) return false;
            return true;
        }
        default:
            return a == b;
    }
}

}  // namespace

std::string MemberTextCache::dump(const OrderedJson& value) {
    if (!value.is_object() || value.empty()) {
        members_.clear();
        return dump_ordered_json(value);
    }
    std::unordered_map<std::string, Member> kept;
    kept.reserve(value.size());
    std::string out = "{\n";
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
        auto found = members_.find(it.key());
        Member member;
        if (found != members_.end() && same_value(found->second.value, it.value())) {
            member = std::move(found->second);
        } else {
            member.value = it.value();
            Writer(member.text).value(it.value(), 1);
        }
        if (!first) out += ",\n";
        first = false;
        out += "  ";
        Writer(out).value(OrderedJson(it.key()), 0);
        out += ": ";
        out += member.text;
        kept[it.key()] = std::move(member);
    }
    out += "\n}";
    members_ = std::move(kept);
    return out;
}

std::string dump_ordered_json(const OrderedJson& value) {
    std::string out;
    out.reserve(4096);
    Writer(out).value(value, 0);
    return out;
}

Result<OrderedJson> parse_ordered_json(std::string_view text) {
    if (text.starts_with(UTF8_BOM)) text.remove_prefix(UTF8_BOM.size());
    try {
        return OrderedJson::parse(text);
    } catch (const nlohmann::json::exception& e) {
        // Not only a parse error: a number too large for a double (1e999) is out of range.
        return Result<OrderedJson>::failure(e.what());
    }
}

}  // namespace kivotos
