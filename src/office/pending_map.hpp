#pragma once
// A client's pending map held apart from the state while a pass, a retry or a period's
// failures change it, and put back whole at checkpoints and at the end: the one editor
// of `<name>::pending` (state_store.hpp reads it).
#include <string>
#include <string_view>
#include <vector>

#include "office/state_store.hpp"

namespace kivotos::office {

class PendingMap {
public:
    // A copy of `<name>::pending` (a new empty map when absent or not an object); another
    // suffix: a map of that form under its own member (xml_pending.hpp).
    PendingMap(const State& state, std::string_view client_name, std::string_view suffix = SUFFIX_PENDING);

    // Adds or overwrites the entry in the object form; an existing entry keeps its place.
    void set(const std::string& mark, const PendingEntry& entry);
    void set(const std::string& mark, const std::string& url, const std::string& date,
             const std::string& cause = {});
    // Whether the entry was there.
    bool remove(const std::string& mark);
    bool contains(const std::string& mark) const;
    // Moves the entry, as it is stored, behind all the others.
    void move_to_end(const std::string& mark);
    std::size_t size() const { return map_.size(); }
    // The entries in their order (an older bare link read as the link with no date).
    std::vector<PendingItem> items() const;

    // state[`<name>::pending`] = the map (appended when the member is new).
    void put_into(State& state) const;
    // The same, but an empty map removes the member.
    void put_into_or_drop(State& state) const;

private:
    std::string key_;
    State map_;
};

}  // namespace kivotos::office
