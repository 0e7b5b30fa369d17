// Start-up files: acceptance record and its location, single-instance lock, window
// state, empty registry, the terms dialog.
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>

#include "app/app_constants.hpp"
#include "app/app_paths.hpp"
#include "app/startup_files.hpp"
#include "app/terms.hpp"
#include "app_fixture.hpp"
#include "support/temp_dir.hpp"

namespace kivotos::app {
namespace {
namespace fs = std::filesystem;
using kivotos::test::read_text_file;
using kivotos::test::TempDir;
using kivotos::test::write_text_file;

// Checks the files written at start-up by putting known content in a temporary folder, making one
// call and reading the result back. The acceptance location is computed from values passed in, so
// these cases do not depend on the real environment. The lock cases pass their own process id,
// liveness test and computer identity to check_single_instance, which lets each one choose who
// seems to be running. release_instance_lock takes no argument: it acts on the lock an earlier
// successful check took, so the order of check and release matters.
TEST(AcceptanceRecord, LocationFollowsTheEnvironmentInOrder) {
    const fs::path base = "/data/app";
    // An empty variable counts as unset: {"", "/A"} gives /A/Kivotos/accepted.txt. When neither is
    // usable, the record is a dot file directly in base, with no Kivotos folder.
    struct Case {
        std::optional<std::string> localappdata;
        std::optional<std::string> appdata;
        fs::path expected;
    } cases[] = {
        {"/L", "/A", "/L/Kivotos/accepted.txt"},
        {"/L", std::nullopt, "/L/Kivotos/accepted.txt"},
        {"", "/A", "/A/Kivotos/accepted.txt"},
        {std::nullopt, "/A", "/A/Kivotos/accepted.txt"},
        {std::nullopt, "", base / ".kivotos_accepted"},
        {std::nullopt, std::nullopt, base / ".kivotos_accepted"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(accept_file_for(c.localappdata, c.appdata, base), c.expected) << c.expected;
}

TEST(AcceptanceRecord, AppendsOneLinePerVersionAndMatchesAnywhere) {
    TempDir dir;
    const fs::path record = dir / "nested" / "Kivotos" / "accepted.txt";
    // Nothing is written yet, so a missing record has to read as not accepted.
    EXPECT_FALSE(terms_already_accepted(record));
    write_text_file(record, "accepted v2.1.7 at 2026-01-01T10:00:00\n");
    // Accepting v2.1.7 does not carry over to v2.1.8, so the terms are due again after a version
    // change.
    EXPECT_FALSE(terms_already_accepted(record));
    // The time is passed in, which lets the whole file be compared exactly; the older line has to
    // survive the append.
    ASSERT_TRUE(record_acceptance(record, "2026-08-10T09:15:02"));
    EXPECT_TRUE(terms_already_accepted(record));
    EXPECT_EQ(read_text_file(record),
              "accepted v2.1.7 at 2026-01-01T10:00:00\naccepted v2.1.8 at 2026-08-10T09:15:02\n");
    // Any mention of the version counts.
    write_text_file(record, "note: v2.1.8 seen");
    EXPECT_TRUE(terms_already_accepted(record));
}

TEST(AcceptanceRecord, DialogAcceptWritesTheRecordAndExitDoesNot) {
    for (const bool accept : {true, false}) {
        TempDir dir;
        const fs::path record = dir / "Kivotos" / "accepted.txt";
        // show_disclaimer_once blocks while its dialog is open, so the click is scheduled before
        // the call and runs from the dialog's own event loop. accept is captured by value because
        // the lambda runs later.
        QTimer::singleShot(50, [accept] {
            for (auto* w : QApplication::topLevelWidgets()) {
                if (w->objectName() != QLatin1String("terms_dialog")) continue;
                auto* button = w->findChild<QPushButton*>(accept ? "terms_accept" : "terms_quit");
                ASSERT_NE(button, nullptr);
                // The close box is ignored: only the buttons leave the dialog.
                w->close();
                EXPECT_TRUE(w->isVisible());
                button->click();
            }
        });
        EXPECT_EQ(show_disclaimer_once(record, dir.path()), accept);
        // The return value and the record go together: leaving by terms_quit returns false and
        // writes no file. Each round has its own folder, so the first round's record cannot answer
        // for the second.
        EXPECT_EQ(fs::exists(record), accept);
        if (accept) {
            // Only the start of the line is compared, as the time after it comes from the real
            // clock.
            EXPECT_EQ(read_text_file(record).rfind("accepted v2.1.8 at ", 0), 0u);
            // Accepted once: no dialog the next time (a dialog would block this call).
            EXPECT_TRUE(show_disclaimer_once(record, dir.path()));
        }
    }
}

TEST(AcceptanceRecord, TermsTextNamesProgramVersionAndDateAndHasSevenSections) {
    const std::string text = disclaimer_text();
    const std::string first_line = text.substr(0, text.find('\n'));
    EXPECT_NE(first_line.find("Kivotos"), std::string::npos);
    EXPECT_NE(first_line.find("2.1.8"), std::string::npos);
    EXPECT_NE(first_line.find("10/08/2026"), std::string::npos);
    size_t at = 0;
    for (int section = 1; section <= 7; ++section) {
        // The leading newline ties the number to the start of a line, and searching on from the
        // last hit requires the sections in rising order.
        const auto found = text.find("\n" + std::to_string(section) + ". ", at);
        ASSERT_NE(found, std::string::npos) << section;
        at = found + 1;
    }
    // pointSize() is -1 for a font sized in pixels, so this also requires a size given in points.
    EXPECT_GE(terms_font().pointSize(), 7);
}

class InstanceLock : public ::testing::Test {
protected:
    TempDir dir;
    const office::Computer here{"PC-A", "boot-1"};
    fs::path lock() const { return dir / ".kivotos_ui.lock"; }
    fs::path own_lock() const { return dir / ".kivotos_ui.PC-A.lock"; }
    // The age is set through the file's modification time, not its text: the "fresh, live other"
    // and "old" cases below hold the same words and differ only in this.
    void write_lock(const fs::path& file, const std::string& text, std::chrono::seconds age) {
        write_text_file(file, text);
        fs::last_write_time(file, fs::file_time_type::clock::now() - age);
    }
    InstanceCheck check(platform::Pid self, const AliveTest& alive) {
        return check_single_instance(dir.path(), self, alive, here);
    }
};

TEST_F(InstanceLock, StalenessRules) {
    const platform::Pid self = 1000;
    const platform::Pid other = 2000;
    // Only process 2000 lives, so 3000 stands for a holder that has ended.
    auto alive = [other](platform::Pid pid) { return pid == other; };
    // opens and rewritten are separate because text without a readable id lets the window open but
    // is left untouched. "20x0" must not be taken as 20: that process is dead here, and the lock
    // would be rewritten. Computer names match without regard to case (pc-a is PC-A), and boot-0
    // frees the lock although 2000 lives, since ids from an earlier start mean nothing now.
    struct Case {
        const char* what;
        std::string text;
        std::chrono::seconds age;
        bool opens;
        bool rewritten;
    } cases[] = {
        {"fresh, live other", "2000 2026-08-10T09:15:02", std::chrono::seconds(60), false, false},
        {"old", "2000 2026-08-10T09:15:02", std::chrono::seconds(43200), true, true},
        {"dead process", "3000 2026-08-10T09:15:02", std::chrono::seconds(60), true, true},
        {"empty", "", std::chrono::seconds(60), true, true},
        {"own id", "1000 2026-08-10T09:15:02", std::chrono::seconds(60), true, true},
        {"not a number", "abc 2026", std::chrono::seconds(60), true, false},
        {"number with junk", "20x0", std::chrono::seconds(60), true, false},
        {"this computer, live", "2000 2026-08-10T09:15:02 host=pc-a boot=boot-1", std::chrono::seconds(60),
         false, false},
        {"this computer, an earlier start", "2000 2026-08-10T09:15:02 host=PC-A boot=boot-0",
         std::chrono::seconds(60), true, true},
    };
    for (const auto& c : cases) {
        write_lock(lock(), c.text, c.age);
        EXPECT_EQ(check(self, alive).opens, c.opens) << c.what;
        const std::string now = read_text_file(lock());
        if (c.rewritten)
            EXPECT_EQ(now.rfind("1000 ", 0), 0u) << c.what << ": " << now;
        else
            EXPECT_EQ(now, c.text) << c.what;
        // Clears any lock of this computer's own before the next case; removing a missing file is
        // no error.
        fs::remove(own_lock());
    }
}

TEST_F(InstanceLock, WrittenWhenMissingAndReleased) {
    EXPECT_TRUE(check(42, [](platform::Pid) { return true; }).opens);
    const std::string text = read_text_file(lock());
    // What an older version reads of it: the first word.
    EXPECT_EQ(text.rfind("42 ", 0), 0u);
    // Compares the tail by its length, skipping the time between the id and the host.
    EXPECT_EQ(text.substr(text.size() - std::string(" host=PC-A boot=boot-1").size()),
              " host=PC-A boot=boot-1");
    EXPECT_EQ(text.find('\n'), std::string::npos);  // no line end
    // A second window while the first lives is refused.
    EXPECT_FALSE(check(43, [](platform::Pid pid) { return pid == 42; }).opens);
    release_instance_lock();
    EXPECT_FALSE(fs::exists(lock()));
    release_instance_lock();  // nothing to release is no error
}

// Windows on two computers open one shared folder: each opens, the second is told once
// who else has it open, and each computer still refuses its own second window.
TEST_F(InstanceLock, AnotherComputersWindowIsNotThisComputersToRefuse) {
    const std::string theirs = "7 2026-08-10T09:15:02 host=PC-B boot=x";
    write_lock(lock(), theirs, std::chrono::seconds(60));
    // With every id alive, a dead process cannot be the reason for opening; only the host name
    // decides.
    auto every_pid_alive = [](platform::Pid) { return true; };
    const InstanceCheck first = check(42, every_pid_alive);
    EXPECT_TRUE(first.opens);
    EXPECT_EQ(first.other_computer, "PC-B");
    EXPECT_EQ(read_text_file(lock()), theirs);
    // The shared lock stays PC-B's, so this window is recorded in the file that carries its
    // computer's name.
    EXPECT_EQ(read_text_file(own_lock()).rfind("42 ", 0), 0u);
    EXPECT_FALSE(check(43, every_pid_alive).opens);
    // PC-B's window closes: this computer's second window is still refused.
    fs::remove(lock());
    // The shared lock is now free, yet 42 still holds PC-A's own lock, so both files have to be
    // consulted.
    EXPECT_FALSE(check(43, every_pid_alive).opens);
    // Releasing removes only this window's own lock, never PC-B's.
    write_lock(lock(), theirs, std::chrono::seconds(60));
    release_instance_lock();
    EXPECT_FALSE(fs::exists(own_lock()));
    EXPECT_EQ(read_text_file(lock()), theirs);
    // A lock of PC-B left for 12 hours says nothing any more and is taken over.
    write_lock(lock(), theirs, std::chrono::seconds(43200));
    // 43200 seconds is the 12-hour limit itself; PC-B is then no longer reported either.
    const InstanceCheck later = check(42, every_pid_alive);
    EXPECT_TRUE(later.opens);
    EXPECT_EQ(later.other_computer, "");
    EXPECT_EQ(read_text_file(lock()).rfind("42 ", 0), 0u);
}

TEST(WindowState, RoundTripAndDamagedFile) {
    TempDir dir;
    EXPECT_TRUE(load_ui_state(dir.path()).value().empty());
    nlohmann::json state = {{"geometry", "1000x700+40+30"}, {"last_client", "Πελάτης Α"}};
    save_ui_state(dir.path(), state);
    EXPECT_EQ(load_ui_state(dir.path()).value(), state);
    EXPECT_FALSE(fs::exists(dir / ".kivotos_ui.json.tmp"));
    // Non-ASCII unescaped, indent 2.
    EXPECT_NE(read_text_file(dir / ".kivotos_ui.json").find("\n  \"last_client\": \"Πελάτης Α\""),
              std::string::npos);
    // Damaged JSON gives an empty state, just as a missing file does, and not an error.
    write_text_file(dir / ".kivotos_ui.json", "{broken");
    EXPECT_TRUE(load_ui_state(dir.path()).value().empty());
}

TEST(ClientsFile, CreatedOnceWithHeaderAndBom) {
    TempDir dir;
    ensure_clients_file(dir.path());
    EXPECT_EQ(read_text_file(dir / "clients.csv"),
              "\xEF\xBB\xBF"
              "client_folder_name,afm,aade_user_id,subscription_key,start_date,output_folder\r\n");
    // The text is no valid header, which shows that an existing file is kept whatever it holds.
    write_text_file(dir / "clients.csv", "kept");
    ensure_clients_file(dir.path());
    EXPECT_EQ(read_text_file(dir / "clients.csv"), "kept");
}

TEST(BaseDir, ExecutableFolderWhenWritableElseUserDataFolder) {
    TempDir dir;
    // The executable's folder comes back in canonical form, so the expected path is resolved too;
    // the temporary folder may lie behind a symbolic link.
    EXPECT_EQ(choose_base_dir(dir.path(), dir / "user"), fs::canonical(dir.path()));
    const fs::path missing = dir / "not-there";
    // A folder that does not exist counts as not writable, and the Kivotos folder is created under
    // the user's data folder.
    EXPECT_EQ(choose_base_dir(missing, dir / "user"), dir / "user" / "Kivotos");
    EXPECT_TRUE(fs::is_directory(dir / "user" / "Kivotos"));
}

}  // namespace
}  // namespace kivotos::app
