#include "office/pending_map.hpp"

namespace kivotos::office {

PendingMap::PendingMap(const State& state, std::string_view client_name)
    : key_(state_key(client_name, SUFFIX_PENDING)), map_(State::object()) {
    auto it = state.find(key_);
    if (it != state.end() && it->is_object()) map_ = *it;
}

void PendingMap::set(const std::string& mark, const std::string& url, const std::string& date,
                     const std::string& cause) {
    map_[mark] = pending_entry_to_json(PendingEntry{url, date, cause});
}

bool PendingMap::remove(const std::string& mark) {
    return map_.erase(mark) > 0;
}

bool PendingMap::contains(const std::string& mark) const {
    return map_.contains(mark);
}

void PendingMap::put_into(State& state) const {
    state[key_] = map_;
}

}  // namespace kivotos::office
