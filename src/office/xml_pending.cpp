/*
 * Works on a private copy of one client's member, taken by the constructor; edits reach the state
 * only when put_into writes the copy back.
 */
#include "office/xml_pending.hpp"

namespace kivotos::office {

XmlPendingMap::XmlPendingMap(const State& state, std::string_view client_name)
    : key_(state_key(client_name, SUFFIX_XML_PENDING)), map_(State::object()) {
    if (!state.is_object()) return;
    const auto it = state.find(key_);
    // A member of another type is ignored, leaving the map an empty object.
    if (it != state.end() && it->is_object()) map_ = *it;
}

void XmlPendingMap::set(const std::string& mark, const std::string& url, const std::string& date) {
    // With no cause and structured false, the stored value holds just url and date.
    map_[mark] = pending_entry_to_json(PendingEntry{url, date});
}

bool XmlPendingMap::remove(const std::string& mark) {
    return map_.erase(mark) > 0;
}

bool XmlPendingMap::contains(const std::string& mark) const {
    return map_.contains(mark);
}

std::vector<PendingItem> XmlPendingMap::items() const {
    std::vector<PendingItem> out;
    out.reserve(map_.size());
    for (const auto& [mark, value] : map_.items()) out.push_back({mark, pending_entry_from_json(value)});
    return out;
}

void XmlPendingMap::put_into(State& state) const {
    if (map_.empty()) {
        // Erasing by key throws on JSON that is not an object, such as null.
        if (state.is_object()) state.erase(key_);
        return;
    }
    state[key_] = map_;
}

}  // namespace kivotos::office
