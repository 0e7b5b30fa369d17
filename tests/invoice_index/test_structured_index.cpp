// The structured forms' file beside the index, and the search by a line's description.
#include <gtest/gtest.h>

#include "invoice_index/index_fixture.hpp"
#include "invoice_index/index_table.hpp"
#include "invoice_index/structured_index.hpp"
#include "support/failing_read.hpp"

namespace kivotos::index {
namespace {

using test::read_bytes;
using test::row;
using test::write_bytes;

class StructuredIndexFile : public test::ClientFolder {
protected:
    std::filesystem::path file() const { return structured_index_path(folder); }
};

StructuredRow srow(std::string mark, std::string form, std::string_view pdf, std::string lines) {
    return {std::move(mark), {std::move(form), std::string(pdf), std::move(lines)}};
}

TEST_F(StructuredIndexFile, MergedByMarkAndAnEmptyValueNeverClears) {
    EXPECT_TRUE(load_structured_index(folder).empty());
    auto first =
        merge_structured_index(folder, {srow("2", "EN16931", PDF_FROM_PROVIDER, "Χαρτί Α4 | Μελάνι"),
                                        srow("1", "myDATA", PDF_MADE_FROM_XML, "=HYPERLINK(\"http://x\")"),
                                        srow(" ", "EN16931", "", "")});
    ASSERT_TRUE(first.ok()) << *first.error;
    EXPECT_EQ(first.added, 2u);
    EXPECT_EQ(read_bytes(file()),
              "\xEF\xBB\xBF"
              "MARK;Μορφή;PDF;Γραμμές\r\n"
              "1;myDATA;φτιαγμένο από το XML;\"'=HYPERLINK(\"\"http://x\"\")\"\r\n"
              "2;EN16931;του παρόχου;Χαρτί Α4 | Μελάνι\r\n");
    // A rebuild from the .xml alone knows nothing of the PDF: the made mark stays.
    auto second =
        merge_structured_index(folder, {srow("1", "myDATA", "", "Καφές"), srow("2", "EN16931", "", "")});
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.added, 0u);
    EXPECT_EQ(second.updated, 1u);
    const StructuredIndex loaded = load_structured_index(folder);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded.at("1"), (StructuredEntry{"myDATA", std::string(PDF_MADE_FROM_XML), "Καφές"}));
    EXPECT_TRUE(loaded.at("1").made_pdf());
    EXPECT_EQ(loaded.at("2").lines, "Χαρτί Α4 | Μελάνι");
    EXPECT_FALSE(loaded.at("2").made_pdf());
    // The provider's PDF came later: the mark moves.
    ASSERT_TRUE(merge_structured_index(folder, {srow("1", "", PDF_FROM_PROVIDER, "")}).ok());
    EXPECT_FALSE(load_structured_index(folder).at("1").made_pdf());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(file()) += ".lock"));
}

TEST_F(StructuredIndexFile, AFileNotInItsFormIsReplacedOneThatCannotBeReadIsLeft) {
    write_bytes(file(), "\xFF\xFE not text");
    EXPECT_TRUE(load_structured_index(folder).empty());
    ASSERT_TRUE(merge_structured_index(folder, {srow("1", "EN16931", "", "x")}).ok());
    EXPECT_EQ(load_structured_index(folder).size(), 1u);
    // Columns found by their titles, in any order.
    write_bytes(file(), "Γραμμές;MARK\nκαφές;7\n");
    EXPECT_EQ(load_structured_index(folder).at("7").lines, "καφές");
    std::filesystem::remove(file());
    kivotos::test::make_failing_read_file(file());
    const auto failed = merge_structured_index(folder, {srow("2", "EN16931", "", "y")});
    ASSERT_FALSE(failed.ok());
    EXPECT_TRUE(kivotos::test::is_failing_read_file(file()));
    EXPECT_TRUE(merge_structured_index(folder, {srow("", "", "", "")}).ok());  // nothing to merge
}

TEST_F(StructuredIndexFile, TheTextFindsADocumentByALinesDescription) {
    const std::vector<IndexRow> rows = {row("1", "2026-03-01", "ΧΑΡΤΙΚΑ Α.Ε."),
                                        row("2", "2026-03-02", "ΚΑΦΕ ΟΕ"), row("3", "2026-03-03", "ΤΡΙΤΟΣ")};
    ASSERT_TRUE(merge(folder, rows).ok());
    ASSERT_TRUE(merge_structured_index(folder, {srow("1", "EN16931", "", "Χαρτί Α4 80gr | Μελάνι εκτυπωτή"),
                                                srow("2", "myDATA", "", "Καφές ελληνικός")})
                    .ok());
    const StructuredIndex structured = load_structured_index(folder);
    struct Case {
        std::string text;
        std::vector<std::string> marks;
    } cases[] = {
        {"μελανι", {"1"}},       // folded: accents and case do not matter
        {"ΚΑΦΕΣ", {"2"}},        // final sigma
        {"καφε", {"2"}},         // the issuer's name and a line alike
        {"χαρτι α4 80", {"1"}},  // a blank inside the description
        {"τριτος", {"3"}},       // the index's own fields as before
        {"εκτυπωτή", {"1"}},    {"ανύπαρκτο", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SearchFilter filter;
        filter.text = c.text;
        IndexTable hits;
        ASSERT_TRUE(search_file(folder, filter, hits, &structured));
        std::vector<std::string> found;
        for (std::size_t i = 0; i < hits.size(); ++i) found.emplace_back(hits.field(i, 0));
        EXPECT_EQ(found, c.marks);
        std::vector<std::string> loaded;
        for (const auto& r : search(load(folder), filter, &structured)) loaded.push_back(r.mark);
        EXPECT_EQ(loaded, c.marks);
    }
    // Without the structured forms, only the index's own fields.
    SearchFilter filter;
    filter.text = "μελανι";
    EXPECT_TRUE(search(load(folder), filter).empty());
    // The other filters still hold.
    filter.date_from = "2026-03-02";
    EXPECT_TRUE(search(load(folder), filter, &structured).empty());
}

}  // namespace
}  // namespace kivotos::index
