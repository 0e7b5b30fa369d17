/*
 * Checks the pending list kept under "::xml_pending", beside the "::pending" list of the same
 * client. Both accept a bare link as an older form, but edits to one must not show in the other.
 * Unlike the PDF list, an empty map here leaves no member in the state.
 */
#include <gtest/gtest.h>

#include "office/xml_pending.hpp"

namespace kivotos::office {
namespace {

TEST(XmlPendingMap, AMemberOfItsOwnThatNoReaderOfPendingPdfsSees) {
    State s = State::parse(R"({"A::pending": {"9": {"url": "u9", "date": ""}},
                               "A::xml_pending": {"1": "https://old/link", "2": {"url": "u2", "date": "2026-06-02"}},
                               "B::xml_pending": "not an object"})");
    XmlPendingMap map(s, "A");
    ASSERT_EQ(map.size(), 2u);
    const auto items = map.items();
    EXPECT_EQ(items[0].mark, "1");
    EXPECT_EQ(items[0].entry, (PendingEntry{"https://old/link", ""}));  // the bare form reads too
    EXPECT_EQ(items[1].entry, (PendingEntry{"u2", "2026-06-02"}));
    // A member of the wrong type reads as an empty map instead of failing.
    EXPECT_TRUE(XmlPendingMap(s, "B").empty());

    map.set("3", "u3", "2026-06-03");
    // "1" is already there, so its bare link becomes a full object with a date.
    map.set("1", "u1", "2026-06-01");
    EXPECT_TRUE(map.remove("2"));
    EXPECT_FALSE(map.remove("2"));
    EXPECT_TRUE(map.contains("3"));
    map.put_into(s);
    EXPECT_EQ(s["A::xml_pending"],
              State::parse(
                  R"({"1": {"url": "u1", "date": "2026-06-01"}, "3": {"url": "u3", "date": "2026-06-03"}})"));
    // The pending PDFs are untouched, and counted without these.
    EXPECT_EQ(pending_count(s, "A"), 1u);
    EXPECT_EQ(read_pending(s, "A").front().mark, "9");
}

TEST(XmlPendingMap, AnEmptyMapLeavesNoMember) {
    State s = State::object();
    set_saved_mark(s, "A", 1);
    XmlPendingMap fresh(s, "A");
    fresh.put_into(s);
    EXPECT_FALSE(s.contains("A::xml_pending"));
    fresh.set("1", "u", "");
    fresh.put_into(s);
    std::vector<std::string> keys;
    for (const auto& [k, v] : s.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"A::RequestDocs", "A::xml_pending"}));
    // Taking out the last entry and writing back erases the member that the earlier put_into
    // added; the client's other members stay.
    fresh.remove("1");
    fresh.put_into(s);
    EXPECT_FALSE(s.contains("A::xml_pending"));
    EXPECT_TRUE(s.contains("A::RequestDocs"));
}

}  // namespace
}  // namespace kivotos::office
