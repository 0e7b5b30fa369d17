#include <gtest/gtest.h>

#include "cdp/text_match.hpp"

namespace kivotos::cdp {
namespace {

struct MatchCase {
    const char* name;
    NameMatch match;
    bool expected;
};

TEST(NameMatch, CaseInsensitiveContainsAndRegexIncludingGreek) {
    const MatchCase cases[] = {
        {"Προβολή Παραστατικού", NameMatch::containing("προβολή παραστατικού"), true},
        {"ΠΡΟΒΟΛΉ ΠΑΡΑΣΤΑΤΙΚΟΎ", NameMatch::containing("Προβολή Παραστατικού"), true},
        {"Προβολή", NameMatch::containing("Προβολή Παραστατικού"), false},
        // Final sigma folds like the ordinary one.
        {"ΑΠΟΘΗΚΕΥΣΗ ΩΣ", NameMatch::containing("αποθηκευση ως"), true},
        {"ΛΉΨΗ PDF", NameMatch::pattern("(λήψη|download).{0,8}pdf"), true},
        {"Download as PDF", NameMatch::pattern("(λήψη|download).{0,8}pdf"), true},
        {"Download the invoice as PDF", NameMatch::pattern("(λήψη|download).{0,8}pdf"), false},
        {"  Λήψη ", NameMatch::pattern("^\\s*(λήψη|download)\\s*$"), true},
        {"Λήψη αρχείου", NameMatch::pattern("^\\s*(λήψη|download)\\s*$"), false},
        {"anything", NameMatch::pattern("(unclosed"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(name_matches(c.name, c.match), c.expected) << c.name << " / " << c.match.text;
}

}  // namespace
}  // namespace kivotos::cdp
