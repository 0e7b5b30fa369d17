#pragma once
// The documents of a client whose PDF is filed but whose structured e-invoice could not
// be had yet (a provider that did not answer, a server error): retried with the pending
// entries. They live in a member of their own, `<name>::xml_pending`, with the form of
// a pending map (MARK -> {url, date}), never in `<name>::pending`: an entry there means
// "this document has no PDF" to every reader (the retry, the workbooks, the window's
// counts, older versions), which a filed PDF must never read as.
#include <string>
#include <string_view>
#include <vector>

#include "office/pending_map.hpp"
#include "office/state_store.hpp"

namespace kivotos::office {

inline constexpr std::string_view SUFFIX_XML_PENDING = "xml_pending";

class XmlPendingMap {
public:
    // A copy of `<name>::xml_pending` (empty when absent or not an object).
    XmlPendingMap(const State& state, std::string_view client_name)
        : map_(state, client_name, SUFFIX_XML_PENDING) {}

    // Adds or overwrites the entry (`url`: the provider's download link; `date`: the
    // issue date, whose month folder holds the PDF); an existing entry keeps its place.
    void set(const std::string& mark, const std::string& url, const std::string& date) {
        map_.set(mark, PendingEntry{url, date});
    }
    // Whether the entry was there.
    bool remove(const std::string& mark) { return map_.remove(mark); }
    bool contains(const std::string& mark) const { return map_.contains(mark); }
    std::size_t size() const { return map_.size(); }
    bool empty() const { return map_.size() == 0; }
    // The entries in their order.
    std::vector<PendingItem> items() const { return map_.items(); }

    // state[`<name>::xml_pending`] = the map, appended when new; an empty map removes the
    // member, so that a client that never needed one never gets one.
    void put_into(State& state) const { map_.put_into_or_drop(state); }

private:
    PendingMap map_;
};

}  // namespace kivotos::office
