#pragma once
// "state.json.journal": what changed in the state since state.json was last written
// whole, one line per member, each line forced to the disk as it is added. A run's saves
// after each client and at its checkpoints append that client's members here instead of
// writing the whole office's state again; state.json keeps its form and is written whole
// when the journal has grown to its size and at the end of a run.
//
// The first line names the state.json it belongs to (its size and fingerprint), so a
// journal is applied only to that file: one left beside a state.json that was written
// whole since (or put back from a backup by hand) is ignored.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kivotos::office {

// The first line of a journal for a state.json holding `state_text`.
std::string journal_header(std::string_view state_text);
// A line that sets member `key` to `value` (appended when new, in place otherwise).
std::string journal_set_line(std::string_view key, const nlohmann::ordered_json& value);
// A line that removes member `key`.
std::string journal_remove_line(std::string_view key);

enum class JournalFit {
    applied,  // it belongs to this state.json; its whole lines were applied
    foreign,  // it names another state.json (or has no readable first line): ignored
};

// Applies `journal_text` to `state`, parsed from `state_text`, when the journal belongs
// to that text. Lines are applied in order up to the first one that is not whole (a
// save cut off part-way), which and everything after it is ignored.
JournalFit apply_journal(nlohmann::ordered_json& state, std::string_view state_text,
                         std::string_view journal_text);

}  // namespace kivotos::office
