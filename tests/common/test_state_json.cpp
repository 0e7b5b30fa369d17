#include <gtest/gtest.h>

#include <functional>

#include "common/state_json.hpp"

namespace kivotos {
namespace {

TEST(StateJson, WritesTwoBlankIndentUnescapedTextInOrderWithoutFinalLineEnd) {
    OrderedJson j = OrderedJson::object();
    j["Ζ πελάτης::RequestDocs"] = 400000000123LL;
    j["Α πελάτης::pending"] = OrderedJson::object();
    j["Α πελάτης::pending"]["400000000001"] = {{"url", "https://x/a?b=1"}, {"date", "2026-06-01"}};
    j["empty"] = OrderedJson::object();
    const std::string expected =
        "{\n"
        "  \"Ζ πελάτης::RequestDocs\": 400000000123,\n"
        "  \"Α πελάτης::pending\": {\n"
        "    \"400000000001\": {\n"
        "      \"url\": \"https://x/a?b=1\",\n"
        "      \"date\": \"2026-06-01\"\n"
        "    }\n"
        "  },\n"
        "  \"empty\": {}\n"
        "}";
    EXPECT_EQ(dump_ordered_json(j), expected);
    EXPECT_EQ(dump_ordered_json(OrderedJson::object()), "{}");
}

TEST(StateJson, ParsesWithOrWithoutBomAndKeepsOrder) {
    auto parsed = parse_ordered_json("\xEF\xBB\xBF{\"b\": 1, \"a\": 2}");
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed->begin().key(), "b");
    EXPECT_EQ(dump_ordered_json(*parsed), "{\n  \"b\": 1,\n  \"a\": 2\n}");
}

TEST(StateJson, ReportsBrokenText) {
    EXPECT_FALSE(parse_ordered_json("").ok());
    EXPECT_FALSE(parse_ordered_json("{\"a\": ").ok());
    EXPECT_FALSE(parse_ordered_json("{} trailing").ok());
    EXPECT_FALSE(parse_ordered_json("{\"a\": 1e11111}").ok());  // too large a number: an error, not a throw
    EXPECT_TRUE(parse_ordered_json("{\"a\": 1}").ok());
}

}  // namespace
}  // namespace kivotos

namespace kivotos {
namespace {

// The direct writer must match the library's own dump for every kind of value.
TEST(StateJson, SameBytesAsTheLibraryDump) {
    const auto j = OrderedJson::parse(R"({
        "z": {"nested": {"deeper": [1, -2, 3.5, true, false, null, [], {}, ["x", {"y": "z"}]]}},
        "a": "quote \" backslash \\ tab \t newline \n cr \r bell \u0007 del \u007f Ελληνικά € 𝄞",
        "big": 18446744073709551615, "neg": -9223372036854775808, "float": 0.1, "e": 1e300,
        "": "", "empty_array": [], "empty_object": {}
    })");
    EXPECT_EQ(dump_ordered_json(j), j.dump(2, ' ', false));
    for (const auto& v :
         {OrderedJson("top-level string"), OrderedJson(42), OrderedJson::array(), OrderedJson()})
        EXPECT_EQ(dump_ordered_json(v), v.dump(2, ' ', false));
    // Broken UTF-8 in a value does not stop the save.
    OrderedJson broken = OrderedJson::object();
    broken["k"] = std::string(
        "a\xff"
        "b");
    EXPECT_EQ(dump_ordered_json(broken),
              broken.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace
}  // namespace kivotos

namespace kivotos {
namespace {

TEST(MemberTextCache, SameTextAsAWholeDumpAfterEveryChange) {
    OrderedJson state =
        OrderedJson::parse(R"({"Α::RequestDocs": 5, "Α::pending": {"1": {"url": "u", "date": ""}},
        "Β::RequestDocs": 7, "Β::pending": {}})");
    struct Step {
        const char* what;
        std::function<void(OrderedJson&)> change;
    } const steps[] = {
        {"nothing", [](OrderedJson&) {}},
        {"a nested value", [](OrderedJson& s) { s["Α::pending"]["1"]["date"] = "2026-08-01"; }},
        {"an entry added",
         [](OrderedJson& s) {
             s["Β::pending"]["2"] = {{"url", "ü \"q\"\n"}, {"date", ""}};
         }},
        {"a member added at the end", [](OrderedJson& s) { s["Γ::RequestDocs"] = 1; }},
        {"a member removed", [](OrderedJson& s) { s.erase("Α::RequestDocs"); }},
        {"a member removed and added again, now last",
         [](OrderedJson& s) {
             auto kept = s["Α::pending"];
             s.erase("Α::pending");
             s["Α::pending"] = kept;
         }},
        {"an equal number of another type", [](OrderedJson& s) { s["Β::RequestDocs"] = 7.0; }},
        {"and back", [](OrderedJson& s) { s["Β::RequestDocs"] = 7; }},
        {"broken UTF-8 in a text",
         [](OrderedJson& s) {
             s["Γ::pending"] = {{"3", {{"url", "\xff"}, {"date", ""}}}};
         }},
        {"an array",
         [](OrderedJson& s) {
             s["Γ::list"] = {1, "x", nullptr, true};
         }},
        {"everything gone", [](OrderedJson& s) { s = OrderedJson::object(); }},
        {"a fresh start", [](OrderedJson& s) { s["Δ::RequestDocs"] = 2; }},
    };
    MemberTextCache cache;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(state);
        EXPECT_EQ(cache.dump(state), dump_ordered_json(state));
    }
}

}  // namespace
}  // namespace kivotos
