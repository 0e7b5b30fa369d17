// The structured forms of a provider's download link.
#include <gtest/gtest.h>

#include "pdf/structured_links.hpp"

using kivotos::pdf::structured_document_urls;

namespace {

TEST(StructuredLinks, EachLinkGivesBothFormsEN16931First) {
    struct Case {
        const char* link;
        const char* stem;  // empty: no forms
    } cases[] = {
        {"https://prov.gr/inv/8f3a", "https://prov.gr/inv/8f3a"},
        {"https://prov.gr/inv/8f3a/", "https://prov.gr/inv/8f3a"},
        {"  https://prov.gr/inv/8f3a  ", "https://prov.gr/inv/8f3a"},
        // The form a link already names is replaced, whichever it is and however written.
        {"https://prov.gr/inv/8f3a/pdf", "https://prov.gr/inv/8f3a"},
        {"https://prov.gr/inv/8f3a/PDF/", "https://prov.gr/inv/8f3a"},
        {"https://prov.gr/inv/8f3a/EN16931", "https://prov.gr/inv/8f3a"},
        {"https://prov.gr/inv/8f3a/mydata", "https://prov.gr/inv/8f3a"},
        // Only the last segment: a path that merely ends in the letters keeps them.
        {"https://prov.gr/inv/mypdf", "https://prov.gr/inv/mypdf"},
        // After a query string, as the official "/pdf" is appended.
        {"https://prov.gr/d?id=7&k=x", "https://prov.gr/d?id=7&k=x"},
        {"https://prov.gr", "https://prov.gr"},
        {"", ""},
        {" / ", ""},
    };
    for (const auto& c : cases) {
        const auto urls = structured_document_urls(c.link);
        if (std::string(c.stem).empty()) {
            EXPECT_TRUE(urls.empty()) << c.link;
            continue;
        }
        ASSERT_EQ(urls.size(), 2u) << c.link;
        EXPECT_EQ(urls[0].form, "EN16931");
        EXPECT_EQ(urls[0].url, std::string(c.stem) + "/EN16931") << c.link;
        EXPECT_EQ(urls[1].form, "myDATA");
        EXPECT_EQ(urls[1].url, std::string(c.stem) + "/myDATA") << c.link;
    }
}

}  // namespace
