#pragma once
// A client's pending map held apart from the state while a pass or a retry changes it,
// and put back whole at checkpoints and at the end.
#include <string>
#include <string_view>

#include "office/state_store.hpp"

namespace kivotos::office {

class PendingMap {
public:
    // A copy of `<name>::pending` (a new empty map when absent or not an object).
    PendingMap(const State& state, std::string_view client_name);

    // Adds or overwrites the entry in the object form; an existing entry keeps its place.
    void set(const std::string& mark, const std::string& url, const std::string& date,
             const std::string& cause = {});
    // Whether the entry was there.
    bool remove(const std::string& mark);
    bool contains(const std::string& mark) const;
    std::size_t size() const { return map_.size(); }

    // state[`<name>::pending`] = the map (appended when the member is new).
    void put_into(State& state) const;

private:
    std::string key_;
    State map_;
};

}  // namespace kivotos::office
