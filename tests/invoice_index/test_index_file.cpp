/*
 * Pins down the index file as text, in both directions. Rows go through format_index and are
 * compared with exact bytes, or go back through parse_index and are compared with the rows they
 * came from. Hand-written texts then show what the reader tolerates, and ill-formed UTF-8 what it
 * refuses. The last test feeds one text to parse_index_stream in small pieces and expects the rows
 * of the whole-text parse.
 */
#include <gtest/gtest.h>

#include "invoice_index/index.hpp"
#include "invoice_index/index_file.hpp"

namespace kivotos::index {
namespace {

const std::string BOM = "\xEF\xBB\xBF";
const std::string GREEK_HEADER =
    "MARK;Είδος;Ημερομηνία;ΑΦΜ;Επωνυμία;Τύπος;Σειρά;Αριθμός;Καθαρή αξία;ΦΠΑ;Συνολική αξία;Link";

// Fills the twelve columns, with a name that holds both the delimiter and quotes, so any test
// using it also exercises quoting.
IndexRow full_row() {
    IndexRow r;
    r.mark = "400001234567890";
    r.kind = "ΕΞΟΔΑ";
    r.date = "2026-03-31";
    r.afm = "094019245";
    r.name = "ΑΘΗΝΑΪΚΗ; \"ΖΥΘΟΠΟΙΙΑ\" Α.Ε.";
    r.type = "1.1";
    r.series = "Α";
    r.aa = "1523";
    r.net = "100.00";
    r.vat = "24.00";
    r.gross = "124.00";
    r.url = "https://example.gr/v?a=1&b=2";
    return r;
}

// A field is quoted when it holds a semicolon, a quote or a line break, and quotes inside it are
// doubled; the link with ?, = and & stays bare. An empty last field still leaves its semicolon
// before the CR LF. Mark "2" comes second, as given, so the writer does not sort.
TEST(IndexFile, WritesBomGreekHeaderCrlfAndQuotesOnlyWhereNeeded) {
    IndexRow multiline = full_row();
    multiline.mark = "2";
    multiline.name = "line one\nline two";
    multiline.url.clear();
    const std::string text = format_index({full_row(), multiline});
    EXPECT_EQ(
        text,
        BOM + GREEK_HEADER + "\r\n" +
            "400001234567890;ΕΞΟΔΑ;2026-03-31;094019245;\"ΑΘΗΝΑΪΚΗ; \"\"ΖΥΘΟΠΟΙΙΑ\"\" Α.Ε.\";1.1;Α;1523;"
            "100.00;24.00;124.00;https://example.gr/v?a=1&b=2\r\n" +
            "2;ΕΞΟΔΑ;2026-03-31;094019245;\"line one\nline two\";1.1;Α;1523;100.00;24.00;124.00;\r\n");
}

TEST(IndexFile, RoundTripKeepsDelimitersQuotesAndLineBreaks) {
    IndexRow tricky = full_row();
    tricky.name = "a;b\"c\"\r\nd";
    // The hardest field for quoting: in the file a lone quote becomes four, the outer pair and the
    // doubled one inside.
    tricky.series = "\"";
    tricky.aa = ";";
    const auto parsed = parse_index(format_index({full_row(), tricky}));
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 2u);
    EXPECT_EQ((*parsed)[0], full_row());
    EXPECT_EQ((*parsed)[1], tricky);
}

struct ReadCase {
    const char* what;
    std::string text;
    std::vector<std::vector<std::pair<std::string, std::string>>> expected;  // rows, as key/value
};

class IndexFileRead : public ::testing::TestWithParam<ReadCase> {};

// A parse that succeeds with no rows differs from one that fails: the empty text must give a
// result of size 0. Rows are compared whole, so a value that landed in a wrong column shows up as
// well.
TEST_P(IndexFileRead, MapsEveryValueToItsKey) {
    const auto& c = GetParam();
    const auto parsed = parse_index(c.text);
    ASSERT_TRUE(parsed) << c.what;
    ASSERT_EQ(parsed->size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < c.expected.size(); ++i)
        EXPECT_EQ((*parsed)[i], make_row(c.expected[i])) << c.what << " row " << i;
}

// Titles and keys are both accepted as header names, which is why name and Επωνυμία count as the
// same column twice. In the blank-line case the text after "1" is CR LF, LF, CR and then "2": a
// lone CR ends a line too, and the two empty lines between give no rows. Trimming also removes the
// no-break space, bytes C2 A0.
INSTANTIATE_TEST_SUITE_P(
    Cases, IndexFileRead,
    ::testing::Values(ReadCase{"no byte-order mark, LF line ends",
                               GREEK_HEADER + "\n1;ΕΞΟΔΑ;2026-01-02\n2;ΕΞΟΔΑ;2026-01-03\n",
                               {{{"mark", "1"}, {"kind", "ΕΞΟΔΑ"}, {"date", "2026-01-02"}},
                                {{"mark", "2"}, {"kind", "ΕΞΟΔΑ"}, {"date", "2026-01-03"}}}},
                      ReadCase{"header of keys, in another order, with an extra column",
                               BOM + "date;extra;mark;name\r\n2026-01-02;zzz;7;Κάτι\r\n",
                               {{{"mark", "7"}, {"date", "2026-01-02"}, {"name", "Κάτι"}}}},
                      ReadCase{"titles and keys mixed, cells trimmed, header cells trimmed",
                               " MARK ; afm ;Επωνυμία\r\n 9 \t;  123 ;\xC2\xA0Όνομα\xC2\xA0\r\n",
                               {{{"mark", "9"}, {"afm", "123"}, {"name", "Όνομα"}}}},
                      ReadCase{"missing cells are empty, cells beyond the header ignored",
                               "mark;date\r\n1\r\n2;2026-05-05;surplus;more\r\n",
                               {{{"mark", "1"}}, {{"mark", "2"}, {"date", "2026-05-05"}}}},
                      ReadCase{"a header name twice: the later column wins",
                               "mark;name;Επωνυμία\r\n1;first;second\r\n",
                               {{{"mark", "1"}, {"name", "second"}}}},
                      ReadCase{"blank lines are no rows; a last line without a line end is one",
                               "mark\r\n\r\n1\r\n\n\r2",
                               {{{"mark", "1"}}, {{"mark", "2"}}}},
                      ReadCase{"a quoted field running to the end is kept",
                               "mark;name\r\n1;\"open",
                               {{{"mark", "1"}, {"name", "open"}}}},
                      ReadCase{"text after a closing quote stays, a quote inside a bare field stays",
                               "mark;name;series\r\n1;\"ab\"cd;x\"y\r\n",
                               {{{"mark", "1"}, {"name", "abcd"}, {"series", "x\"y"}}}},
                      ReadCase{"header only", BOM + GREEK_HEADER + "\r\n", {}},
                      ReadCase{"nothing at all", "", {}}, ReadCase{"only the byte-order mark", BOM, {}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// One bad sequence refuses the whole text, so the caller gets no rows rather than part of them.
TEST(IndexFile, BytesThatAreNotUtf8AreUndecodable) {
    // A file re-saved in the legacy Greek code page: "Α" is the single byte 0xC1.
    EXPECT_FALSE(parse_index("mark;name\r\n1;\xC1\xE8\xE7\xED\xDC\r\n"));
    EXPECT_FALSE(parse_index("mark\r\n\xED\xA0\x80\r\n"));  // an encoded surrogate
    EXPECT_FALSE(parse_index("mark\r\n\xC0\xAF\r\n"));      // an overlong form
    // A well-formed four-byte character, U+1F600, must pass, so the check cannot simply refuse
    // long sequences.
    EXPECT_TRUE(parse_index("mark\r\n\xF0\x9F\x98\x80\r\n"));
}

TEST(IndexFile, ReadingInSmallPiecesGivesTheSameRows) {
    IndexRow tricky = full_row();
    tricky.name = "x;\"y\"\r\nz";
    // The tail adds two blank lines and a short row with no line end, whose name reads as q
    // followed by one quote. That makes four rows, the last of them known to be complete only when
    // the input ends.
    std::string text = format_index({full_row(), tricky, full_row()}) + "\r\n\r\n3;ΕΣΟΔΑ;;;\"q\"\"\"";
    const auto whole = parse_index(text);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->size(), 4u);
    // Every piece size cuts records, quoted fields, CR LF pairs and UTF-8 sequences
    // at some point.
    for (std::size_t piece = 1; piece <= 9; ++piece) {
        std::size_t offset = 0;
        // The callback adds bytes behind what the buffer already holds and returns false once
        // nothing is left.
        const auto pieces = parse_index_stream([&](std::string& buffer) {
            // This test must come before the append, which throws when the offset is past the end;
            // a last piece shorter than asked is cut to fit.
            if (offset >= text.size()) return false;
            buffer.append(text, offset, piece);
            offset += piece;
            return true;
        });
        ASSERT_TRUE(pieces) << piece;
        EXPECT_EQ(*pieces, *whole) << "piece size " << piece;
    }
}

}  // namespace
}  // namespace kivotos::index
