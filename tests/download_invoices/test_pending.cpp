// Pending lists, pruning and the parts of the retry that need no network.
#include <gtest/gtest.h>

#include <fstream>

#include "common/dates.hpp"
#include "download_invoices/client_sync.hpp"
#include "download_invoices/pending_lists.hpp"
#include "download_invoices/pending_retry.hpp"
#include "download_invoices/prune.hpp"
#include "download_invoices/sync_test_support.hpp"
#include "net/guarded_fetch.hpp"
#include "support/xlsx_reader.hpp"

namespace fs = std::filesystem;
using namespace kivotos::download;
namespace office = kivotos::office;
using kivotos::test::CapturedOutput;
using kivotos::test::ScratchDir;

namespace {

// State keys and log lines use this name as it stands, while the folders on disk use the sanitised
// one below; a test has to pick the right one for each.
const std::string NAME = "Αλφα Βήτα Ο.Ε.";
const std::string FOLDER = "Αλφα Βήτα Ο.Ε";  // sanitised: trailing dot dropped

office::ClientRecord client() {
    office::ClientRecord r;
    r.client_folder_name = NAME;
    r.afm = "094000001";
    r.aade_user_id = "u1";
    r.subscription_key = "k1";
    return r;
}

// Pairs a scratch output folder with an in-memory state, and offers helpers that put both into the
// shape the pending code reads: month folders under the client's folder, and a map of pending
// entries.
class PendingTest : public ::testing::Test {
protected:
    // The bytes are handed over as UTF-8, since on Windows a path built from a plain std::string
    // is read in the system's narrow encoding and the Greek would be garbled.
    fs::path client_dir() const { return dir.path / fs::path(std::u8string(FOLDER.begin(), FOLDER.end())); }
    fs::path month(const std::string& m) const { return client_dir() / m; }
    // Makes the missing folders too. The temporary stream closes at the end of its statement, so
    // the content is on disk when the helper returns.
    void touch(const fs::path& p, const std::string& content = "x") {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }
    // Replaces the client's whole pending map, which is keyed by MARK.
    void set_pending(const nlohmann::ordered_json& map) { state[NAME + "::pending"] = map; }
    // Leaves the cause key out when none is given, as in entries saved before causes were kept.
    // Tests that compare the state exactly depend on the difference between no key and an empty
    // one.
    static nlohmann::ordered_json entry(const std::string& url, const std::string& date,
                                        const std::string& cause = {}) {
        nlohmann::ordered_json e = {{"url", url}, {"date", date}};
        if (!cause.empty()) e["cause"] = cause;
        return e;
    }
    // Reads the MARK column of the first sheet from row 2 on, because row 1 holds the headings.
    // The order is that of the sheet, so callers check the sorting as well. An unreadable workbook
    // is a recorded failure and gives an empty list.
    std::vector<std::string> marks_in(const fs::path& workbook) {
        auto book = kivotos::test::read_xlsx(workbook.string());
        EXPECT_TRUE(book);
        std::vector<std::string> out;
        if (!book) return out;
        auto& s = book->sheets.at(0);
        for (int r = 2; r <= s.max_row(); ++r) out.push_back(s.text("A" + std::to_string(r)));
        return out;
    }
    ScratchDir dir;
    // An empty object rather than null, so a client with nothing pending simply has no key.
    office::State state = office::State::object();
    const fs::path xlsx = fs::path(u8"ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.xlsx");
    const fs::path txt = fs::path(u8"ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.txt");
};

TEST_F(PendingTest, ListsGroupByMonthSortAndLeaveOutSavedAndLinkless) {
    // The first seven characters of an ISO date are the month folder's name. An entry without a
    // date is listed under the current month.
    const std::string this_month = kivotos::today_iso().substr(0, 7);
    // The July entries are given as 30, 20, 10 to show the sorting: by date first, then by MARK,
    // which puts 10 and 20 of the 1st before 30 of the 9th.
    set_pending({
        {"30", entry("https://p.localhost/30", "2026-07-09")},
        {"20", entry("https://p.localhost/20", "2026-07-01")},
        {"10", entry("https://p.localhost/10", "2026-07-01")},
        {"40", entry("https://p.localhost/40", "2026-08-15")},
        {"50", "https://p.localhost/older-form"},               // older form: no date
        {"60", entry("", "2026-08-02")},                        // never listed
        {"70", entry("https://p.localhost/70", "2026-09-01")},  // its PDF exists
    });
    touch(month("2026-09") / "70.pdf");
    touch(month("2026-10") / xlsx, "stale");    // a month with nothing left
    touch(month("2026-07") / txt, "old list");  // text lists go everywhere
    touch(month("2026-07") / xlsx, "to be replaced");

    CapturedOutput out;
    // The cut-off of 5 July changes only the status shown in a row; entries after it are listed
    // all the same.
    write_pending_lists(dir.path, client(), state, "2026-07-05");

    EXPECT_EQ(marks_in(month("2026-07") / xlsx), (std::vector<std::string>{"10", "20", "30"}));
    EXPECT_EQ(marks_in(month("2026-08") / xlsx), (std::vector<std::string>{"40"}));
    EXPECT_EQ(marks_in(month(this_month) / xlsx), (std::vector<std::string>{"50"}));
    // MARK 70 was the only entry for September and its PDF is there, so no workbook is made for
    // that month.
    EXPECT_FALSE(fs::exists(month("2026-09") / xlsx));
    EXPECT_FALSE(fs::exists(month("2026-10") / xlsx));
    EXPECT_FALSE(fs::exists(month("2026-07") / txt));

    auto book = kivotos::test::read_xlsx((month("2026-07") / xlsx).string());
    ASSERT_TRUE(book);
    const auto& s = book->sheets.at(0);
    // Rows 2 to 4 hold 10, 20 and 30, so D2 belongs to MARK 10 and D4 to MARK 30.
    EXPECT_EQ(s.text("D2"), STATUS_FAILED);   // 2026-07-01, not after the cut-off
    EXPECT_EQ(s.text("D4"), STATUS_WAITING);  // 2026-07-09, after it
    EXPECT_EQ(s.hyperlinks.at("C4"), "https://p.localhost/30");
    // Five of the seven entries count: 60 has no link and 70 is already saved.
    EXPECT_TRUE(
        out.has_message("[" + NAME +
                        "] 5 invoice(s) with a link are still not downloaded - see ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.xlsx "
                        "inside each month folder."));
}

TEST_F(PendingTest, NothingToListDeletesEveryListAndLogsNothing) {
    set_pending({{"70", entry("https://p.localhost/70", "2026-09-01")}});
    touch(month("2026-09") / "70.pdf");
    touch(month("2026-09") / xlsx, "stale");
    CapturedOutput out;
    // An empty cut-off means no date is treated as waiting. The one entry drops out because of its
    // PDF, so the stale workbook has to go and there is no total to report.
    write_pending_lists(dir.path, client(), state, "");
    EXPECT_FALSE(fs::exists(month("2026-09") / xlsx));
    EXPECT_TRUE(out.messages().empty());
}

// A workbook open in a spreadsheet program (a sharing violation, which only Windows
// gives: a writer that reports it stands in for it here) keeps the line that says so.
TEST_F(PendingTest, AWorkbookHeldOpenIsSkippedSaidAndStillCounted) {
    set_pending({{"1", entry("https://p.localhost/1", "2026-07-01")},
                 {"2", entry("https://p.localhost/2", "2026-08-01")}});
    touch(month("2026-07") / xlsx, "held open");
    // Stands in for the workbook writer in July only; August goes through the real one, which
    // shows that one refused month does not stop the others.
    auto held_in_july = [&](const fs::path& path, const std::vector<PendingRow>& rows) {
        if (path.parent_path().filename() != "2026-07") return write_pending_workbook(path, rows);
        WorkbookSave refused;
        refused.code = std::make_error_code(std::errc::permission_denied);
        refused.cause = "The process cannot access the file because it is being used by another process";
        // This flag selects the "open in Excel" wording. The error code alone cannot, since a
        // read-only workbook gives permission_denied too and is reported with its cause in the
        // next test.
        refused.held = true;
        refused.old = OldWorkbook::kept;
        return refused;
    };
    CapturedOutput out;
    write_pending_lists(dir.path, client(), state, "", held_in_july);
    EXPECT_TRUE(out.has_message("    Could not update " + (month("2026-07") / xlsx).string() +
                                " - file is open in Excel. Skipped."));
    // The refused file must keep its old content, byte for byte.
    std::ifstream in(month("2026-07") / xlsx);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "held open");
    EXPECT_EQ(marks_in(month("2026-08") / xlsx), (std::vector<std::string>{"2"}));
    // The total still counts both entries. August is named as having a list, July as a month
    // without an up-to-date one.
    EXPECT_TRUE(
        out.has_message("[" + NAME + "] 2 παραστατικό(ά) με link δεν έχουν κατέβει ακόμη: " +
                        "ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.xlsx σε 2026-08· χωρίς ενημερωμένη λίστα (δες πιο πάνω): "
                        "2026-07. Όλα φαίνονται στην καρτέλα «Εκκρεμή»."));
    // The skipped month also gives one event, so a reader of the events learns of it without
    // parsing the log text.
    const auto failed = out.events_named("workbook_failed");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0]["client"], NAME);
    EXPECT_EQ(failed[0]["file"], (month("2026-07") / xlsx).string());
}

// Storage that fails under the workbook (the library's own write on a full disk here,
// through a work file that is /dev/full; a read-only workbook in the other month): a
// warning with the file and the system's cause, never "open in Excel"; the out-of-date
// workbook gone where it can go; the closing line naming what each folder holds; the
// event the window counts.
TEST_F(PendingTest, AWorkbookThatCannotBeWrittenIsSaidWithItsCause) {
    // One month for each outcome: July's write fails and its old workbook is deleted, August's old
    // workbook cannot be replaced and stays, and September is written normally.
    set_pending({{"1", entry("https://p.localhost/1", "2026-07-01")},
                 {"2", entry("https://p.localhost/2", "2026-08-01")},
                 {"3", entry("https://p.localhost/3", "2026-09-01")}});
    touch(month("2026-07") / xlsx, "stale list");
    touch(month("2026-08") / xlsx, "read-only list");
    fs::permissions(month("2026-08") / xlsx, fs::perms::owner_read);
    // The real writer builds its workbook in a file named after the target plus ".tmp". Placing a
    // link to /dev/full there beforehand makes July's writes fail for lack of space, without
    // filling a disk.
    auto disk_full_in_july = [](const fs::path& path, const std::vector<PendingRow>& rows) {
        if (path.parent_path().filename() == "2026-07")
            fs::create_symlink("/dev/full", fs::path(path) += ".tmp");
        return write_pending_workbook(path, rows);
    };
    CapturedOutput out;
    ::testing::internal::CaptureStderr();
    // Whatever is printed to stderr during this call is captured and thrown away, to keep it out
    // of the test's output.
    write_pending_lists(dir.path, client(), state, "", disk_full_in_july);
    ::testing::internal::GetCapturedStderr();
    // The expected causes are taken from the system's own error texts, so the test does not depend
    // on their exact wording.
    const std::string full = std::make_error_code(std::errc::no_space_on_device).message();
    const std::string denied = std::make_error_code(std::errc::permission_denied).message();
    EXPECT_TRUE(out.has_message("    Προειδοποίηση: δεν γράφτηκε το " + (month("2026-07") / xlsx).string() +
                                " (" + full +
                                ") — το παλιό αρχείο διαγράφηκε, για να μη διαβαστεί ως τρέχον."));
    EXPECT_TRUE(out.has_message("    Προειδοποίηση: δεν γράφτηκε το " + (month("2026-08") / xlsx).string() +
                                " (" + denied + ") — το αρχείο που έμεινε εκεί είναι παλιό."));
    // Neither failure may be put down to an open file, although August's is a refused permission.
    EXPECT_EQ(out.count_containing("open in Excel"), 0);
    EXPECT_FALSE(fs::exists(month("2026-07") / xlsx));
    // symlink_status looks at the link itself and not at /dev/full behind it, so this shows that
    // the work file was removed after the failure.
    EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path(month("2026-07") / xlsx) += ".tmp")));
    // A failed write does not fall back to the text list; that is kept for the case where there is
    // no workbook writer at all.
    EXPECT_FALSE(fs::exists(month("2026-07") / txt));
    EXPECT_EQ(marks_in(month("2026-09") / xlsx), (std::vector<std::string>{"3"}));
    // The closing line comes last, after the warnings it points back to, and its total of 3
    // includes the two months that failed.
    EXPECT_EQ(out.messages().back(),
              "[" + NAME + "] 3 παραστατικό(ά) με link δεν έχουν κατέβει ακόμη: " +
                  "ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.xlsx σε 2026-09· χωρίς ενημερωμένη λίστα (δες πιο "
                  "πάνω): 2026-07, 2026-08. Όλα φαίνονται στην καρτέλα «Εκκρεμή».");
    const auto failed = out.events_named("workbook_failed");
    // Fatal before the events are indexed. They come in month order, July before August.
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0]["file"], (month("2026-07") / xlsx).string());
    EXPECT_EQ(failed[0]["cause"], full);
    EXPECT_EQ(failed[1]["file"], (month("2026-08") / xlsx).string());
}

TEST_F(PendingTest, WithoutAWorkbookWriterTheTextListIsWrittenAndNamed) {
    // An entry's cause is shown in words; one written before causes were kept shows "—".
    set_pending({{"2", entry("https://p.localhost/2", "2026-08-01", "status_404")},
                 {"1", entry("https://p.localhost/1", "2026-08-01")}});
    // no_writer is what leads to the text list. The cause given here, not the text of the error
    // code, is what the warning shows in brackets.
    auto broken = [](const fs::path&, const std::vector<PendingRow>&) {
        WorkbookSave none;
        none.code = std::make_error_code(std::errc::not_enough_memory);
        none.cause = "Cannot allocate memory";
        none.no_writer = true;
        return none;
    };
    CapturedOutput out;
    write_pending_lists(dir.path, client(), state, "", broken);
    std::ifstream in(month("2026-08") / txt, std::ios::binary);
    // The whole file is compared: a UTF-8 byte order mark, then tab-separated columns. The entries
    // were given as 2, 1 and share a date, so the MARK decides and 1 comes first. The cause
    // status_404 turns into words that keep the number.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              "\xEF\xBB\xBFMARK\tΗΜ/ΝΙΑ\tLINK\tΚΑΤΑΣΤΑΣΗ\tΑΙΤΙΑ\n"
              "1\t2026-08-01\thttps://p.localhost/1\t" +
                  std::string(STATUS_FAILED) +
                  "\t—\n"
                  "2\t2026-08-01\thttps://p.localhost/2\t" +
                  std::string(STATUS_FAILED) + "\tτο link απάντησε 404\n");
    EXPECT_FALSE(fs::exists(month("2026-08") / xlsx));
    EXPECT_TRUE(out.has_message("    Προειδοποίηση: δεν γράφτηκε το " + (month("2026-08") / xlsx).string() +
                                " (Cannot allocate memory) — η λίστα γράφτηκε στο " +
                                (month("2026-08") / txt).string() + "."));
    // The closing line names the .txt, and no month is reported as lacking a list, because the
    // text list counts as an up-to-date one.
    EXPECT_EQ(out.messages().back(),
              "[" + NAME + "] 2 παραστατικό(ά) με link δεν έχουν κατέβει ακόμη: " +
                  "ΕΚΚΡΕΜΗ_ΠΑΡΑΣΤΑΤΙΚΑ.txt σε 2026-08. Όλα φαίνονται στην καρτέλα «Εκκρεμή».");
}

TEST_F(PendingTest, PruneRemovesOnlyCompletelyEmptyMonthFolders) {
    EXPECT_EQ(prune_empty_month_folders(dir.path, NAME), 0);  // no client folder yet
    // Five empty folders, of which only two are named as a four-digit year and a two-digit month.
    // The others must survive for their names alone.
    for (auto m : {"2026-06", "2026-07", "2026-8", "2026-08-01", "notes"}) fs::create_directories(month(m));
    touch(month("2026-09") / ".hidden");
    // An empty subfolder is enough to keep a month, just as the hidden file above is.
    fs::create_directories(month("2026-10") / "sub");
    touch(month("2026-11") / "1.pdf");
    // The result is the number of folders removed: 2026-06 and 2026-07.
    EXPECT_EQ(prune_empty_month_folders(dir.path, NAME), 2);
    EXPECT_FALSE(fs::exists(month("2026-06")));
    EXPECT_FALSE(fs::exists(month("2026-07")));
    for (auto m : {"2026-8", "2026-08-01", "notes", "2026-09", "2026-10", "2026-11"})
        EXPECT_TRUE(fs::exists(month(m))) << m;
}

// The retry's steps that decide without fetching anything.
class RetryTest : public PendingTest {
protected:
    // Needed for the call only; the entries in these tests are all settled before a fetch would
    // start.
    kivotos::net::FetchSession session;
};

TEST_F(RetryTest, EntriesWhosePdfExistsAreRemovedWithoutAnEvent) {
    // MARK 2 is in the older form without a date, and its PDF lies in 2026-01, so the search
    // cannot stop at the month an entry would be listed under.
    set_pending({{"1", entry("https://p.localhost/1", "2026-07-01")}, {"2", "https://p.localhost/2"}});
    touch(month("2026-07") / "1.pdf");
    touch(month("2026-01") / "2.pdf");
    CapturedOutput out;
    retry_pending(session, dir.path, client(), state, "");
    // The key stays with an empty object; it is not erased.
    EXPECT_EQ(state[NAME + "::pending"], nlohmann::ordered_json::object());
    EXPECT_EQ(
        out.messages(),
        (std::vector<std::string>{"[" + NAME + "] Removed 2 pending entry(ies) whose PDF already exists."}));
    EXPECT_TRUE(out.events().empty());
}

TEST_F(RetryTest, NothingPendingOrNothingSelectedChangesNothing) {
    CapturedOutput out;
    retry_pending(session, dir.path, client(), state, "");
    // Checked with contains, because operator[] would itself add the missing key.
    EXPECT_FALSE(state.contains(NAME + "::pending"));
    EXPECT_TRUE(out.messages().empty());

    set_pending({{"1", entry("https://p.localhost/1", "2026-07-01")}});
    auto before = state;
    // Neither 9 nor 8 is pending, so the selection comes out empty. The call then says so and
    // returns with MARK 1 untouched, not even given a cause.
    retry_pending(session, dir.path, client(), state, "", {"9", "8"});
    EXPECT_EQ(state, before);
    EXPECT_EQ(out.messages(),
              (std::vector<std::string>{"[" + NAME +
                                        "] Κανένα από τα επιλεγμένα δεν είναι στα εκκρεμή - παραλείπεται."}));
    EXPECT_TRUE(out.events().empty());
}

TEST_F(RetryTest, EntriesAfterTheCutOffAreKeptWithoutAnAttemptLineOrEvent) {
    set_pending({{"1", entry("https://p.localhost/1", "2026-07-09")},
                 {"2", entry("https://p.localhost/2", "2026-07-10")}});
    CapturedOutput out;
    // Both dates lie after the cut-off of 8 July, so nothing is tried. The entries stay and only
    // gain the cause "deferred".
    retry_pending(session, dir.path, client(), state, "2026-07-08");
    EXPECT_EQ(state[NAME + "::pending"],
              (nlohmann::ordered_json{{"1", entry("https://p.localhost/1", "2026-07-09", "deferred")},
                                      {"2", entry("https://p.localhost/2", "2026-07-10", "deferred")}}));
    EXPECT_EQ(out.messages(),
              (std::vector<std::string>{"[" + NAME + "] Retrying 2 previously failed/deferred PDF(s)..."}));
    auto events = out.events();
    ASSERT_EQ(events.size(), 2u);
    // Compared as text, which fixes the order of the keys as well: ordered_json writes them in the
    // order they were added, with "event" last.
    EXPECT_EQ(events[0].dump(),
              R"({"client":")" + NAME + R"(","total":2,"kind":"pending","event":"client_start"})");
    // Deferred entries count as scanned and as failed, so the two numbers agree although no
    // download was attempted.
    EXPECT_EQ(events[1].dump(),
              R"({"client":")" + NAME +
                  R"(","kind":"pending","scanned":2,"saved":0,"failed":2,"event":"client_done"})");
    EXPECT_FALSE(fs::exists(client_dir()));  // no month folder made for a deferred entry
}

TEST_F(RetryTest, AnEntryWithoutLinkIsATargetKeptWithoutFetching) {
    // Unlike a deferred entry, one without a link goes through the numbered attempt line and a
    // progress event, and is then kept with the cause "no_link".
    set_pending({{"2", entry("", "2026-07-01")}});
    CapturedOutput out;
    retry_pending(session, dir.path, client(), state, "");
    EXPECT_EQ(state[NAME + "::pending"], (nlohmann::ordered_json{{"2", entry("", "2026-07-01", "no_link")}}));
    EXPECT_TRUE(out.has_message("    (1/1) MARK 2 (2026-07-01)..."));
    auto progress = out.events_named("progress");
    ASSERT_EQ(progress.size(), 1u);
    // The failure is already counted in the progress event for this entry, not first in the
    // closing one.
    EXPECT_EQ(progress[0]["failed"], 1);
}

}  // namespace
