#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "office/state_journal.hpp"

// The journal beside state.json: the fuzzer's lines follow a first line that matches the
// state, so that they are applied, and are also tried as a whole journal of their own.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using kivotos::office::JournalFit;
    const std::string_view lines(reinterpret_cast<const char*>(data), size);
    const std::string state_text = R"({"Α::RequestDocs": 5, "Α::pending": {"1": {"url": "u", "date": ""}}})";
    const auto original = nlohmann::ordered_json::parse(state_text);

    auto state = original;
    const std::string journal = kivotos::office::journal_header(state_text) + std::string(lines);
    if (kivotos::office::apply_journal(state, state_text, journal) != JournalFit::applied) __builtin_trap();
    if (!state.is_object()) __builtin_trap();
    // Whatever the lines held, the state can still be written whole.
    (void)state.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);

    auto untouched = original;
    if (kivotos::office::apply_journal(untouched, state_text, lines) == JournalFit::foreign &&
        untouched != original)
        __builtin_trap();
    return 0;
}
