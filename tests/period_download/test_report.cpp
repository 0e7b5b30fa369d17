#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "common/atomic_file.hpp"
#include "common/output.hpp"
#include "period_download/report_writer.hpp"
#include "platform/platform.hpp"
#include "support/no_new_files.hpp"
#include "support/temp_dir.hpp"
#include "support/xlsx_reader.hpp"

namespace kivotos::period {
namespace {

namespace fs = std::filesystem;
using test::read_xlsx;
using test::TempDir;
using test::XlsxSheet;

ReportRow row(std::string date, std::string mark, std::string net, std::string url = {}) {
    ReportRow r;
    r.date = std::move(date);
    r.mark = std::move(mark);
    r.type = "1.1";
    r.type_name = "Τιμολόγιο Πώλησης";
    r.series = "Α";
    r.aa = "17";
    r.issuer_afm = "094000001";
    r.issuer_name = "ΠΡΟΜΗΘΕΥΤΗΣ &amp; ΣΙΑ Ο.Ε.";
    r.net = std::move(net);
    r.vat = "24.00";
    r.gross = "124.00";
    r.url = std::move(url);
    r.status = "ΚΑΤΕΒΗΚΕ";
    return r;
}

struct Written {
    fs::path path;
    std::vector<std::string> log;
};

class ReportTest : public ::testing::Test {
protected:
    TempDir dir{"period-report"};
    fs::path folder = dir / "Πελάτης";

    Written write(const std::vector<ReportRow>& rows, std::string_view client = "Πελάτης",
                  const PlaceFile& place = place_file_by_rename) {
        Written w;
        w.path = write_report(
            rows, folder, client, "2026-08-01", "2026-08-31",
            [&](std::string_view m) { w.log.emplace_back(m); }, place);
        return w;
    }

    XlsxSheet sheet_of(const fs::path& path) {
        std::string error;
        auto book = read_xlsx(platform::from_path(path), &error);
        EXPECT_TRUE(book) << error;
        if (!book || book->sheets.size() != 1) return {};
        return book->sheets[0];
    }
};

TEST_F(ReportTest, CellByCell) {
    auto w = write({row("2026-08-20", "400000000000003", "10"),
                    row("2026-08-05", "400000000000002", "439.04", "https://prov.example/inv?t=1&x=2"),
                    row("2026-08-05", "400000000000001", "abc", "file:///etc/passwd")});
    EXPECT_EQ(w.path, folder / platform::to_path("ΕΛΕΓΧΟΣ_ΠΕΡΙΟΔΟΥ_Πελάτης_2026-08-01_εως_2026-08-31.xlsx"));
    ASSERT_EQ(w.log.size(), 1u);
    EXPECT_EQ(w.log[0], "Έλεγχος περιόδου (Excel): " + platform::from_path(w.path));
    EXPECT_FALSE(fs::exists(w.path.string() + ".tmp"));

    auto s = sheet_of(w.path);
    EXPECT_EQ(s.name, "Παραστατικά");

    const char* titles[] = {
        "Ημ/νία έκδοσης",  "MARK",        "Τύπος", "Περιγραφή τύπου", "Σειρά", "Α/Α", "ΑΦΜ εκδότη",
        "Επωνυμία εκδότη", "Καθαρή αξία", "ΦΠΑ",   "Σύνολο",          "PDF",   "Link"};
    const double widths[] = {13, 17, 7, 30, 10, 12, 12, 40, 12, 10, 12, 26, 60};
    for (int c = 1; c <= 13; ++c) {
        auto ref = test::make_ref(1, c);
        SCOPED_TRACE(ref);
        ASSERT_NE(s.cell(ref), nullptr);
        EXPECT_EQ(s.text(ref), titles[c - 1]);
        EXPECT_TRUE(s.cell(ref)->font.bold);
        EXPECT_NEAR(s.width_chars(c), widths[c - 1], 0.01);
    }

    // Ordered by (date, MARK).
    EXPECT_EQ(s.text("B2"), "400000000000001");
    EXPECT_EQ(s.text("B3"), "400000000000002");
    EXPECT_EQ(s.text("B4"), "400000000000003");
    for (const char* ref : {"A2", "B2", "C2", "D2", "E2", "F2", "G2", "H2", "L2"}) {
        SCOPED_TRACE(ref);
        ASSERT_NE(s.cell(ref), nullptr);
        EXPECT_TRUE(s.cell(ref)->is_text());
        EXPECT_FALSE(s.cell(ref)->font.bold);
    }
    EXPECT_EQ(s.text("A2"), "2026-08-05");
    EXPECT_EQ(s.text("G2"), "094000001");
    EXPECT_EQ(s.text("H2"), "ΠΡΟΜΗΘΕΥΤΗΣ & ΣΙΑ Ο.Ε.");
    EXPECT_EQ(s.text("L2"), "ΚΑΤΕΒΗΚΕ");

    // Amounts are numbers with the thousands format; text that is no number is 0.
    const std::pair<const char*, double> amounts[] = {
        {"I2", 0}, {"I3", 439.04}, {"I4", 10}, {"J3", 24}, {"K3", 124}};
    for (const auto& [ref, value] : amounts) {
        SCOPED_TRACE(ref);
        ASSERT_NE(s.cell(ref), nullptr);
        EXPECT_TRUE(s.cell(ref)->is_number());
        EXPECT_DOUBLE_EQ(std::stod(s.cell(ref)->value), value);
        EXPECT_EQ(s.cell(ref)->num_format, "#,##0.00");
    }

    // A web link is a hyperlink in the link style; another scheme stays plain text.
    EXPECT_EQ(s.text("M3"), "https://prov.example/inv?t=1&x=2");
    ASSERT_TRUE(s.hyperlinks.count("M3"));
    EXPECT_EQ(s.hyperlinks.at("M3"), "https://prov.example/inv?t=1&x=2");
    EXPECT_EQ(s.cell("M3")->font.color, "0563C1");
    EXPECT_EQ(s.cell("M3")->font.underline, "single");
    EXPECT_EQ(s.text("M2"), "file:///etc/passwd");
    EXPECT_FALSE(s.hyperlinks.count("M2"));
    // No link: an empty, non-clickable cell.
    EXPECT_EQ(s.text("M4"), "");
    EXPECT_FALSE(s.hyperlinks.count("M4"));
    EXPECT_EQ(s.hyperlinks.size(), 1u);

    // Row 5 empty, totals in row 6, credit in row 8.
    for (int c = 1; c <= 13; ++c) EXPECT_EQ(s.text(test::make_ref(5, c)), "");
    EXPECT_EQ(s.text("A6"), "ΣΥΝΟΛΑ (3 παραστατικά)");
    EXPECT_TRUE(s.cell("A6")->font.bold);
    const std::pair<const char*, const char*> sums[] = {
        {"I6", "SUM(I2:I4)"}, {"J6", "SUM(J2:J4)"}, {"K6", "SUM(K2:K4)"}};
    for (const auto& [ref, formula] : sums) {
        SCOPED_TRACE(ref);
        ASSERT_NE(s.cell(ref), nullptr);
        EXPECT_EQ(s.cell(ref)->formula, formula);
        EXPECT_TRUE(s.cell(ref)->font.bold);
        EXPECT_EQ(s.cell(ref)->num_format, "#,##0.00");
    }
    for (const char* ref : {"B6", "H6", "L6", "M6", "A7"}) EXPECT_EQ(s.text(ref), "") << ref;
    ASSERT_NE(s.cell("A8"), nullptr);
    EXPECT_NE(s.text("A8").find("Kivotos"), std::string::npos);
    EXPECT_DOUBLE_EQ(s.cell("A8")->font.size, 8);
    EXPECT_EQ(s.cell("A8")->font.color, "999999");
    EXPECT_EQ(s.max_row(), 8);

    EXPECT_EQ(s.autofilter, "A1:M4");
    EXPECT_EQ(s.frozen_top_left, "A2");
    EXPECT_EQ(s.frozen_rows, 1);
    EXPECT_EQ(s.frozen_cols, 0);
}

TEST_F(ReportTest, OneDocumentPutsTotalsInRowFourAndCreditInRowSix) {
    auto s = sheet_of(write({row("2026-08-05", "400000000000001", "439.04")}).path);
    EXPECT_EQ(s.text("A4"), "ΣΥΝΟΛΑ (1 παραστατικά)");
    EXPECT_EQ(s.cell("I4")->formula, "SUM(I2:I2)");
    EXPECT_EQ(s.cell("J4")->formula, "SUM(J2:J2)");
    EXPECT_EQ(s.cell("K4")->formula, "SUM(K2:K2)");
    EXPECT_NE(s.text("A6").find("Kivotos"), std::string::npos);
    EXPECT_EQ(s.autofilter, "A1:M2");
}

// A link whose escaped length passes the spreadsheet's limit is plain text, and the
// workbook writer prints nothing (it would quote the whole link) on standard error.
TEST_F(ReportTest, LinkTooLongOnceEscapedIsPlainTextWithoutAWarning) {
    const std::string spaced = "https://x.localhost/" + std::string(1000, ' ') + std::string(900, 'a');
    ::testing::internal::CaptureStderr();
    auto s = sheet_of(write({row("2026-08-05", "400000000000001", "1", spaced)}).path);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(s.text("M2"), spaced);
    EXPECT_FALSE(s.hyperlinks.count("M2"));
}

TEST_F(ReportTest, SecondRunReplacesTheFirstReport) {
    auto first = write({row("2026-08-05", "1", "1"), row("2026-08-06", "2", "2")});
    auto second = write({row("2026-08-07", "3", "3")});
    EXPECT_EQ(first.path, second.path);
    auto s = sheet_of(second.path);
    EXPECT_EQ(s.text("B2"), "3");
    EXPECT_EQ(s.text("A4"), "ΣΥΝΟΛΑ (1 παραστατικά)");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, 1u);
}

// Where no program can hold a file open, the refusal is produced by the placing step.
PlaceFile refusing(std::vector<fs::path>& refused, std::size_t refusals,
                   std::errc code = std::errc::permission_denied) {
    return [&refused, refusals, code](const fs::path& from, const fs::path& to) {
        if (refused.size() < refusals) {
            refused.push_back(to);
            return std::make_error_code(code);
        }
        return place_file_by_rename(from, to);
    };
}

TEST_F(ReportTest, HeldReportIsWrittenUnderTheNewName) {
    std::vector<fs::path> refused;
    auto w = write({row("2026-08-05", "1", "1")}, "Πελάτης", refusing(refused, 1));
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].filename(),
              platform::to_path("ΕΛΕΓΧΟΣ_ΠΕΡΙΟΔΟΥ_Πελάτης_2026-08-01_εως_2026-08-31.xlsx"));
    EXPECT_EQ(w.path,
              folder / platform::to_path("ΕΛΕΓΧΟΣ_ΠΕΡΙΟΔΟΥ_Πελάτης_2026-08-01_εως_2026-08-31 (νεο).xlsx"));
    EXPECT_TRUE(fs::exists(w.path));
    EXPECT_EQ(w.log.back(), "Έλεγχος περιόδου (Excel): " + platform::from_path(w.path));
    EXPECT_EQ(sheet_of(w.path).text("B2"), "1");
}

// A report that cannot be saved (both names held, or any other error) reaches the caller
// with the system's cause, after a warning that names the file and the event the window
// counts. The report of the period that stayed under its name is out of date: it goes,
// unless another program holds it.
TEST_F(ReportTest, AReportThatCannotBeSavedIsSaidAndReachesTheCaller) {
    const fs::path target =
        folder / platform::to_path("ΕΛΕΓΧΟΣ_ΠΕΡΙΟΔΟΥ_Πελάτης_2026-08-01_εως_2026-08-31.xlsx");
    const fs::path other =
        folder / platform::to_path("ΕΛΕΓΧΟΣ_ΠΕΡΙΟΔΟΥ_Πελάτης_2026-08-01_εως_2026-08-31 (νεο).xlsx");
    const std::string kept = " — το αρχείο που έμεινε εκεί είναι παλιό.";
    const std::string removed = " — το παλιό αρχείο διαγράφηκε, για να μη διαβαστεί ως τρέχον.";
    struct Case {
        const char* what;
        std::size_t refusals;
        std::errc code;
        fs::path named;                                          // the file of the error
        std::vector<std::pair<fs::path, std::string>> warnings;  // files named, and how each ends
        bool target_stays;
    } cases[] = {
        {"both names held", 2, std::errc::permission_denied, other, {{target, kept}, {other, "."}}, true},
        {"a full disk", 1, std::errc::no_space_on_device, target, {{target, removed}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write({row("2026-08-05", "1", "1")});  // an earlier run's report
        ASSERT_TRUE(fs::exists(target));
        std::vector<fs::path> refused;
        std::vector<std::string> log, lines;
        set_events_enabled(true);
        {
            ScopedLineSink sink([&](std::string_view line) { lines.emplace_back(line); });
            try {
                write_report(
                    {row("2026-08-05", "2", "1")}, folder, "Πελάτης", "2026-08-01", "2026-08-31",
                    [&](std::string_view m) { log.emplace_back(m); }, refusing(refused, c.refusals, c.code));
                ADD_FAILURE() << "no error reached the caller";
            } catch (const fs::filesystem_error& e) {
                EXPECT_EQ(e.code(), std::make_error_code(c.code));
                EXPECT_EQ(e.path1(), c.named);
            }
        }
        set_events_enabled(false);
        EXPECT_EQ(refused.size(), c.refusals);  // the other name is tried only for a held file
        const std::string cause = platform::system_error_text(std::make_error_code(c.code));
        ASSERT_EQ(log.size(), c.warnings.size());
        for (std::size_t i = 0; i < log.size(); ++i)
            EXPECT_EQ(log[i], "Προειδοποίηση: δεν γράφτηκε το " + platform::from_path(c.warnings[i].first) +
                                  " (" + cause + ")" + c.warnings[i].second);
        // One event for the report, by the name it was to have.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], std::string(JSON_EVENT_PREFIX) + "{\"client\": \"Πελάτης\", \"file\": \"" +
                                platform::from_path(target) + "\", \"cause\": \"" + cause +
                                "\", \"event\": \"workbook_failed\"}");
        EXPECT_EQ(fs::exists(target), c.target_stays);
        if (c.target_stays) {
            EXPECT_EQ(sheet_of(target).text("B2"), "1");
        }
        EXPECT_FALSE(fs::exists(other));
        EXPECT_FALSE(fs::exists(fs::path(target) += ".tmp"));  // no work file left behind
        fs::remove_all(folder);
    }
}

// The supplier writes its series, number and name, and the link: a text that a
// spreadsheet would run is a text cell in the report, never a formula.
TEST_F(ReportTest, SupplierTextThatLooksLikeAFormulaIsAText) {
    ReportRow hostile =
        row("2026-08-05", "400000000000001", "-12.50", "=HYPERLINK(\"http://evil.example/\")");
    hostile.series = "=cmd|' /C calc'!A0";
    hostile.aa = "+1+1";
    hostile.issuer_afm = "-2+3";
    hostile.issuer_name = "@SUM(1+1)";
    auto w = write({hostile});
    auto s = sheet_of(w.path);
    for (const auto& [ref, text] :
         std::vector<std::pair<std::string, std::string>>{{"E2", hostile.series},
                                                          {"F2", hostile.aa},
                                                          {"G2", hostile.issuer_afm},
                                                          {"H2", hostile.issuer_name},
                                                          {"M2", hostile.url}}) {
        SCOPED_TRACE(ref);
        const auto* cell = s.cell(ref);
        ASSERT_NE(cell, nullptr);
        EXPECT_TRUE(cell->is_text());
        EXPECT_EQ(cell->formula, "");
        EXPECT_EQ(cell->value, text);
    }
    EXPECT_EQ(s.hyperlinks.count("M2"), 0u);
    ASSERT_NE(s.cell("I2"), nullptr);
    EXPECT_TRUE(s.cell("I2")->is_number());  // a negative amount is a number
    EXPECT_EQ(s.cell("I2")->value, "-12.5");
}

#ifndef _WIN32
// The workbook writer streams its rows through a work file of its own; when that cannot
// be made the report fails with an error, and no file is left under either name.
TEST_F(ReportTest, AWriterThatCannotMakeItsWorkFileFailsCleanly) {
    fs::create_directories(folder);
    {
        test::NoNewFiles no_files;
        EXPECT_THROW(write({row("2026-08-05", "1", "1")}), fs::filesystem_error);
    }
    EXPECT_TRUE(fs::is_empty(folder));
}
#endif

TEST_F(ReportTest, ClientNameCannotLeaveTheClientFolder) {
    const std::pair<const char*, const char*> cases[] = {
        {"../../evil", "ΕΛΕΓΧΟΣ_ΠΕΡΙΟΔΟΥ_.._.._evil_2026-08-01_εως_2026-08-31.xlsx"},
        {"Α/Β:Γ*?\"<>|\\", "ΕΛΕΓΧΟΣ_ΠΕΡΙΟΔΟΥ_Α_Β_Γ________2026-08-01_εως_2026-08-31.xlsx"},
        {"ΑΒΓ Α.Ε.", "ΕΛΕΓΧΟΣ_ΠΕΡΙΟΔΟΥ_ΑΒΓ Α.Ε._2026-08-01_εως_2026-08-31.xlsx"},
    };
    for (const auto& [client, expected] : cases) {
        SCOPED_TRACE(client);
        EXPECT_EQ(report_file_name(client, "2026-08-01", "2026-08-31"), expected);
        auto w = write({row("2026-08-05", "1", "1")}, client);
        EXPECT_EQ(w.path.parent_path(), folder);
        EXPECT_TRUE(fs::exists(w.path));
    }
}

// The VAT per rate from the structured e-invoices filed beside the PDFs, in a sheet of
// its own: each document's rates, then the exact sums, then how many documents they cover.
TEST_F(ReportTest, TheVatPerRateFromTheStructuredDocuments) {
    const fs::path fixtures = std::getenv("KIVOTOS_FIXTURES");
    const std::string ubl = *read_file(fixtures / "einvoice" / "ubl_invoice.xml");
    std::string detailed = *read_file(fixtures / "einvoice" / "mydata_detailed.xml");
    const std::string mark = "400001234567890", other = "400001234567891";
    detailed.replace(detailed.find(mark), mark.size(), other);
    fs::create_directories(folder / "2026-03");
    fs::create_directories(folder / "2026-08");
    write_file_atomic(folder / "2026-03" / (mark + ".xml"), ubl);
    write_file_atomic(folder / "2026-03" / (other + ".xml"), detailed);
    // Filed under another document's MARK, and not an e-invoice at all: both left out.
    write_file_atomic(folder / "2026-03" / "400001234567892.xml", ubl);
    write_file_atomic(folder / "2026-08" / "400001234567893.xml", "<html/>");
    std::vector<ReportRow> rows = {row("2026-03-14", other, "233.85"), row("2026-03-14", mark, "233.85"),
                                   row("2026-03-15", "400001234567892", "1"), row("", "400001234567893", "1"),
                                   row("2026-03-20", "400001234567894", "1")};
    std::string error;
    auto book = read_xlsx(platform::from_path(write(rows).path), &error);
    ASSERT_TRUE(book) << error;
    ASSERT_EQ(book->sheets.size(), 2u);
    EXPECT_EQ(book->sheets[0].name, "Παραστατικά");
    const XlsxSheet& s = book->sheets[1];
    EXPECT_EQ(s.name, "ΦΠΑ ανά συντελεστή");
    const char* titles[] = {
        "Ημ/νία έκδοσης",   "MARK", "ΑΦΜ εκδότη", "Επωνυμία εκδότη", "Συντελεστής ΦΠΑ", "Κατηγορία ΦΠΑ",
        "Φορολογητέα αξία", "ΦΠΑ",  "Μορφή"};
    for (int c = 1; c <= 9; ++c) EXPECT_EQ(s.text(test::make_ref(1, c)), titles[c - 1]);
    // By (date, MARK), each document's rates in its own order.
    const std::vector<std::vector<std::string>> lines = {
        {"2026-03-14", mark, "24%", "S", "180", "43.2", "EN16931"},
        {"2026-03-14", mark, "13%", "S", "53.85", "7", "EN16931"},
        {"2026-03-14", other, "24%", "1", "180", "43.2", "myDATA"},
        {"2026-03-14", other, "13%", "2", "53.85", "7", "myDATA"},
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int r = static_cast<int>(i) + 2;
        SCOPED_TRACE(r);
        EXPECT_EQ(s.text(test::make_ref(r, 1)), lines[i][0]);
        EXPECT_EQ(s.text(test::make_ref(r, 2)), lines[i][1]);
        EXPECT_EQ(s.text(test::make_ref(r, 5)), lines[i][2]);
        EXPECT_EQ(s.text(test::make_ref(r, 6)), lines[i][3]);
        EXPECT_EQ(std::stod(s.cell(test::make_ref(r, 7))->value), std::stod(lines[i][4]));
        EXPECT_EQ(std::stod(s.cell(test::make_ref(r, 8))->value), std::stod(lines[i][5]));
        EXPECT_EQ(s.cell(test::make_ref(r, 8))->num_format, "#,##0.00");
        EXPECT_EQ(s.text(test::make_ref(r, 9)), lines[i][6]);
    }
    EXPECT_EQ(s.text("D2"), "ΠΡΟΜΗΘΕΥΤΗΣ & ΣΙΑ Ο.Ε.");
    EXPECT_EQ(s.text("A6"), "");
    EXPECT_EQ(s.text("A7"), "ΣΥΝΟΛΑ ΑΝΑ ΣΥΝΤΕΛΕΣΤΗ");
    // One row per rate whatever each form calls its category; each sum the double nearest
    // to the exact sum of the documents' digits (not a sum of binary fractions).
    EXPECT_EQ(s.text("E8"), "13%");
    EXPECT_EQ(s.text("F8"), "");
    EXPECT_EQ(std::stod(s.cell("G8")->value), 107.7);
    EXPECT_EQ(std::stod(s.cell("H8")->value), 14);
    EXPECT_EQ(s.text("E9"), "24%");
    EXPECT_EQ(std::stod(s.cell("G9")->value), 360);
    EXPECT_EQ(std::stod(s.cell("H9")->value), 86.4);
    EXPECT_EQ(s.text("A10"), "Σύνολο");
    EXPECT_TRUE(s.cell("A10")->font.bold);
    EXPECT_EQ(std::stod(s.cell("G10")->value), 467.7);
    EXPECT_EQ(std::stod(s.cell("H10")->value), 100.4);
    EXPECT_EQ(
        s.text("A12"),
        "Από 2 από τα 5 παραστατικά: όσα έχουν δίπλα στο PDF το ηλεκτρονικό τους παραστατικό (MARK.xml). Τα "
        "υπόλοιπα δεν περιλαμβάνονται.");
    EXPECT_EQ(s.max_row(), 12);
    // Without any structured document the report is the one sheet it always was.
    fs::remove_all(folder / "2026-03");
    EXPECT_EQ(sheet_of(write(rows).path).name, "Παραστατικά");
}

TEST(InvoiceRow, ReadsFieldsByLocalNameRegardlessOfCase) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(R"(<r:Invoice xmlns:r="urn:x">
        <r:Issuer><r:VatNumber> 094000001 </r:VatNumber><r:Name>Α &amp;amp; Β</r:Name></r:Issuer>
        <r:MARK>400000000000009</r:MARK>
        <r:InvoiceHeader><r:Series>Α</r:Series><r:AA>17</r:AA><r:IssueDate>2026-08-05</r:IssueDate>
          <r:InvoiceType>13.30</r:InvoiceType></r:InvoiceHeader>
        <r:InvoiceSummary><r:TotalNetValue>100.00</r:TotalNetValue><r:TotalVatAmount>24.00</r:TotalVatAmount>
          <r:TotalGrossValue>124.00</r:TotalGrossValue></r:InvoiceSummary>
        <r:downloadingInvoiceUrl>https://prov.example/x</r:downloadingInvoiceUrl>
      </r:Invoice>)"));
    auto r = invoice_row(doc.first_child());
    EXPECT_EQ(r.date, "2026-08-05");
    EXPECT_EQ(r.mark, "400000000000009");
    EXPECT_EQ(r.type, "13.30");
    EXPECT_EQ(r.type_name, "Παραστατικά Οντότητας ως Αναγράφονται (Δυναμικό)");
    EXPECT_EQ(r.series, "Α");
    EXPECT_EQ(r.aa, "17");
    EXPECT_EQ(r.issuer_afm, "094000001");
    EXPECT_EQ(r.issuer_name, "Α &amp; Β");
    EXPECT_EQ(r.net, "100.00");
    EXPECT_EQ(r.vat, "24.00");
    EXPECT_EQ(r.gross, "124.00");
    EXPECT_EQ(r.url, "https://prov.example/x");
    EXPECT_EQ(r.status, "");
}

TEST(InvoiceRow, MissingPartsGiveEmptyFields) {
    pugi::xml_document doc;
    ASSERT_TRUE(
        doc.load_string("<invoice><invoiceMark>77</invoiceMark><invoiceType>1.10</invoiceType>"
                        "<counterpart><vatNumber>1</vatNumber><name>X</name></counterpart></invoice>"));
    auto r = invoice_row(doc.first_child());
    EXPECT_EQ(r.mark, "77");
    EXPECT_EQ(r.type_name, "");
    EXPECT_EQ(r.issuer_afm, "");
    EXPECT_EQ(r.issuer_name, "");
    EXPECT_EQ(r.net, "");
    EXPECT_EQ(r.url, "");
    EXPECT_EQ(field_text(pugi::xml_node{}, "mark"), "");
    EXPECT_EQ(field_text(doc.first_child(), "nothing"), "");
    EXPECT_EQ(field_text(doc.first_child(), "invoice"), "");  // the start element, no text of its own
}

}  // namespace
}  // namespace kivotos::period
