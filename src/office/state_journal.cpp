#include "office/state_journal.hpp"

#include <bit>
#include <cstdio>
#include <cstring>

namespace kivotos::office {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view FORMAT_MEMBER = "kivotos_state_journal";
constexpr int FORMAT_VERSION = 1;

// FNV-1a over 64-bit words (the bytes that do not fill a word, one by one), with a fold
// of the high half into the low: enough to tell one state.json from the next, which
// differ in at least one client's members, at a few hundred microseconds for an office's
// megabytes. It guards against a mix-up of files, not against tampering.
std::string fingerprint(std::string_view bytes) {
    constexpr std::uint64_t PRIME = 0x100000001b3ULL;
    std::uint64_t h = 0xcbf29ce484222325ULL;
    std::size_t i = 0;
    for (; i + sizeof(std::uint64_t) <= bytes.size(); i += sizeof(std::uint64_t)) {
        // Little-endian whatever the machine: a journal on a shared folder is read by
        // every PC of the office.
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + i, sizeof word);
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        h = (h ^ word) * PRIME;
        h ^= h >> 32;
    }
    for (; i < bytes.size(); ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * PRIME;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return hex;
}

std::string line_of(const Json& record) {
    // Broken UTF-8 becomes U+FFFD, as in the whole file.
    return record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool belongs(const Json& header, std::string_view state_text) {
    if (!header.is_object()) return false;
    const auto format = header.find(FORMAT_MEMBER);
    const auto size = header.find("state_size");
    const auto print = header.find("state_fingerprint");
    if (format == header.end() || *format != FORMAT_VERSION) return false;
    if (size == header.end() || !size->is_number_unsigned() ||
        size->get<std::uint64_t>() != state_text.size())
        return false;
    return print != header.end() && print->is_string() &&
           print->get<std::string>() == fingerprint(state_text);
}

// One record applied; false when it is not one of ours (treated as a cut-off line).
bool apply_record(Json& state, const Json& record) {
    if (!record.is_object()) return false;
    if (const auto set = record.find("set"); set != record.end() && set->is_string()) {
        const auto value = record.find("value");
        if (value == record.end()) return false;
        state[set->get<std::string>()] = *value;
        return true;
    }
    if (const auto removed = record.find("remove"); removed != record.end() && removed->is_string()) {
        state.erase(removed->get<std::string>());
        return true;
    }
    return false;
}

}  // namespace

std::string journal_header(std::string_view state_text) {
    Json header = Json::object();
    header[std::string(FORMAT_MEMBER)] = FORMAT_VERSION;
    header["state_size"] = static_cast<std::uint64_t>(state_text.size());
    header["state_fingerprint"] = fingerprint(state_text);
    return line_of(header);
}

std::string journal_set_line(std::string_view key, const Json& value) {
    Json record = Json::object();
    record["set"] = std::string(key);
    record["value"] = value;
    return line_of(record);
}

std::string journal_remove_line(std::string_view key) {
    Json record = Json::object();
    record["remove"] = std::string(key);
    return line_of(record);
}

JournalFit apply_journal(Json& state, std::string_view state_text, std::string_view journal_text) {
    bool first = true;
    while (!journal_text.empty()) {
        const auto end = journal_text.find('\n');
        if (end == std::string_view::npos) break;  // the last line was cut off
        const std::string_view line = journal_text.substr(0, end);
        journal_text.remove_prefix(end + 1);
        const Json record = Json::parse(line, nullptr, false);
        if (record.is_discarded()) {
            if (first) return JournalFit::foreign;
            break;
        }
        if (first) {
            if (!belongs(record, state_text)) return JournalFit::foreign;
            first = false;
            continue;
        }
        if (!apply_record(state, record)) break;
    }
    return first ? JournalFit::foreign : JournalFit::applied;
}

}  // namespace kivotos::office
