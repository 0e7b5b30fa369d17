/*
 * Edits a private copy of one client's pending entries, taken from the state on construction. The
 * state sees no change until put_into or put_into_or_drop writes the copy back whole, over
 * whatever then stands under the key.
 */
#include "office/pending_map.hpp"

namespace kivotos::office {

PendingMap::PendingMap(const State& state, std::string_view client_name, std::string_view suffix)
    : key_(state_key(client_name, suffix)), map_(State::object()) {
    // A state or member of the wrong type leaves the empty object made above.
    if (!state.is_object()) return;
    auto it = state.find(key_);
    if (it != state.end() && it->is_object()) map_ = *it;
}

void PendingMap::set(const std::string& mark, const PendingEntry& entry) {
    map_[mark] = pending_entry_to_json(entry);
}

void PendingMap::set(const std::string& mark, const std::string& url, const std::string& date,
                     const std::string& cause) {
    set(mark, PendingEntry{url, date, cause});
}

bool PendingMap::remove(const std::string& mark) {
    return map_.erase(mark) > 0;
}

bool PendingMap::contains(const std::string& mark) const {
    return map_.contains(mark);
}

void PendingMap::move_to_end(const std::string& mark) {
    auto it = map_.find(mark);
    if (it == map_.end()) return;
    // Taken out before the erase, which ends the iterator's validity. Moving the raw value keeps a
    // bare link in its stored form.
    State value = std::move(*it);
    map_.erase(it);
    map_[mark] = std::move(value);
}

std::vector<PendingItem> PendingMap::items() const {
    std::vector<PendingItem> out;
    out.reserve(map_.size());
    for (const auto& [mark, value] : map_.items()) out.push_back({mark, pending_entry_from_json(value)});
    return out;
}

void PendingMap::put_into(State& state) const {
    state[key_] = map_;
}

// With an empty map, a state that is no object is left untouched.
void PendingMap::put_into_or_drop(State& state) const {
    if (!map_.empty())
        put_into(state);
    else if (state.is_object())
        state.erase(key_);
}

}  // namespace kivotos::office
