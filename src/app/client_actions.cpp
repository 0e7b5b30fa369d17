#include "app/client_actions.hpp"

#include <QMessageBox>

#include <system_error>

#include "app/app_constants.hpp"
#include "app/app_window.hpp"
#include "app/qt_strings.hpp"
#include "common/strings.hpp"
#include "office/run_lock.hpp"
#include "platform/platform.hpp"

namespace kivotos::app {
namespace fs = std::filesystem;

bool ask_yes_no(QWidget* parent, const QString& title, const QString& text, bool warning) {
    QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Question, title, text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

namespace {

// Messages of the rename also go to the pane, so the save's final message does not hide them.
void say_and_log(App& app, const std::string& message, const std::string& kind) {
    app.say(message, kind);
    app.log(message, kind);
}

long count_pdfs_below(const fs::path& dir) {
    long n = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".pdf") ++n;
    return n;
}

bool same_folder(const fs::path& a, const fs::path& b) {
    if (a == b) return true;
    std::error_code ec;
    return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

void move_state_keys(App& app, const office::RunLock& lock, const std::string& old_name,
                     const std::string& new_name) {
    const fs::path file = app.data().state_file();
    auto loaded = office::load_state(file);
    if (!loaded) {
        say_and_log(
            app,
            "Δεν διαβάστηκε το state.json (" + loaded.error() + ") — η μνήμη συγχρονισμού ΔΕΝ μεταφέρθηκε.",
            "err");
        return;
    }
    State state = std::move(*loaded);
    const std::size_t moved = office::rename_client_members(state, old_name, new_name);
    if (moved == 0) return;
    if (lock.lost()) {
        say_and_log(app, "Η μνήμη συγχρονισμού ΔΕΝ μεταφέρθηκε: άλλη εργασία πήρε το κλείδωμα του φακέλου.",
                    "err");
        return;
    }
    if (auto saved = office::save_state(file, state); !saved) {
        say_and_log(app, "Η μνήμη συγχρονισμού ΔΕΝ μεταφέρθηκε: " + saved.error(), "err");
        return;
    }
    app.log("Μετονομασία «" + old_name + "» → «" + new_name + "»: μεταφέρθηκαν " + std::to_string(moved) +
                " κλειδιά μνήμης (mark + εκκρεμή).",
            "ok");
}

void move_folder(App& app, const std::string& new_name, const fs::path& old_dir) {
    const fs::path new_dir = app.data().client_dir(new_name);
    std::error_code ec;
    if (same_folder(old_dir, new_dir) || !fs::is_directory(old_dir, ec)) return;
    const std::string old_text = platform::from_path(old_dir);
    const std::string new_text = platform::from_path(new_dir);
    if (fs::exists(new_dir, ec)) {
        // The status line names the two folders; the pane keeps their full paths, which the
        // user needs to find them.
        auto warning = [](const std::string& new_folder, const std::string& old_folder) {
            return "Ο φάκελος «" + new_folder + "» υπάρχει ήδη — τα παλιά PDF έμειναν στο «" + old_folder +
                   "». Μετέφερέ τα με το χέρι.";
        };
        app.say(warning(platform::from_path(new_dir.filename()), platform::from_path(old_dir.filename())),
                "warn");
        app.log(warning(new_text, old_text), "warn");
        return;
    }
    const long pdfs = count_pdfs_below(old_dir);
    const std::string question = "Να μετονομαστεί και ο φάκελος του πελάτη;\n\n" +
                                 platform::from_path(old_dir.filename()) + "  →  " +
                                 platform::from_path(new_dir.filename()) + "\n(" + std::to_string(pdfs) +
                                 " PDF)\n\nΝΑΙ = τα παραστατικά ακολουθούν το νέο όνομα (συνιστάται).\n"
                                 "ΟΧΙ = μένουν στον παλιό φάκελο και θα ξανακατέβουν από την αρχή.";
    if (!ask_yes_no(&app, QStringLiteral("Μετονομασία φακέλου"), qs(question))) return;
    fs::rename(old_dir, new_dir, ec);
    if (ec) {
        say_and_log(app,
                    "Ο φάκελος δεν μετονομάστηκε (" + platform::system_error_text(ec) +
                        "). Κλείσε ό,τι είναι ανοιχτό μέσα του και δοκίμασε ξανά.",
                    "err");
        return;
    }
    app.log(
        "Ο φάκελος μετονομάστηκε: " + old_text + " → " + new_text + " (" + std::to_string(pdfs) + " PDF).",
        "ok");
}

}  // namespace

void migrate_client(App& app, const std::string& old_name, const std::string& new_name,
                    const fs::path& old_dir) {
    // Held (and kept fresh) until the end, the folder's question included.
    const office::RunLock lock(app.paths().base_dir, "(μετονομασία " + old_name + ")");
    if (!lock.held()) {
        say_and_log(app,
                    office::holder_text(lock.holder()) +
                        " Τρέχει κατέβασμα — η μνήμη ΔΕΝ μεταφέρθηκε. Σταμάτησέ το και ξαναδώσε το όνομα.",
                    "err");
        return;
    }
    move_state_keys(app, lock, old_name, new_name);
    move_folder(app, new_name, old_dir);
}

void reset_client_sync(App& app) {
    const auto current = app.current_client();
    if (!current) return;
    if (app.busy()) return;
    const std::string& name = *current;
    const auto read = app.data().state_checked();
    if (!read) {
        // Read as empty, it would say there is nothing to reset.
        app.say("Δεν διαβάστηκε το state.json (" + read.error() + ") — δεν άλλαξε τίποτα.", "err");
        return;
    }
    const office::SyncMemory memory = office::sync_memory(*read, name);
    if (memory.empty()) {
        app.say("Ο «" + name + "» δεν έχει μνήμη συγχρονισμού — ήδη ξεκινά από την αρχή.", "info");
        return;
    }
    const auto record = app.data().client_row(name);
    const std::string start = record && !record->start_date.empty() ? record->start_date : "—";
    if (!ask_yes_no(&app, QStringLiteral("Μηδενισμός συγχρονισμού"),
                    qs("Πελάτης: " + name +
                       "\n\nΘα σβηστεί η μνήμη συγχρονισμού, ώστε η επόμενη άντληση να ξαναδιαβάσει ΟΛΑ τα "
                       "παραστατικά από την ημερομηνία έναρξης (" +
                       start +
                       ").\n\nΔΕΝ σβήνονται PDF ούτε φάκελοι. Όσα έχουν ήδη κατέβει προσπερνιούνται αμέσως, "
                       "οπότε θα κατέβουν μόνο όσα λείπουν.\n\nΝα γίνει;")))
        return;
    bool drop_pending = false;
    if (memory.pending != 0 || memory.income_pending != 0)
        drop_pending =
            ask_yes_no(&app, QStringLiteral("Λίστα εκκρεμών"),
                       qs("Να σβηστεί ΚΑΙ η λίστα εκκρεμών;\n\nΈξοδα: " + std::to_string(memory.pending) +
                          "   ·   Έσοδα: " + std::to_string(memory.income_pending) +
                          "\n\nΝΑΙ = καθαρή αρχή (ξαναχτίζεται μόνη της στην επόμενη άντληση).\n"
                          "ΟΧΙ = μένει όπως είναι."));
    std::vector<std::string> removed;
    std::string refusal;
    {
        const office::RunLock lock(app.paths().base_dir, "(Μηδενισμός - " + name + ")");
        if (!lock.held()) {
            app.say(office::holder_text(lock.holder()) +
                        " Τρέχει άλλο κατέβασμα — περίμενε να τελειώσει και ξαναδοκίμασε.",
                    "warn");
            return;
        }
        auto loaded = office::load_state(app.data().state_file());
        if (!loaded) {
            refusal = "Δεν διαβάστηκε το state.json (" + loaded.error() + ") — δεν άλλαξε τίποτα.";
        } else {
            State fresh = std::move(*loaded);
            removed = office::forget_client_sync(fresh, name, !drop_pending);
            if (auto saved = office::save_state(app.data().state_file(), fresh); !saved)
                refusal = "Δεν γράφτηκε το state.json: " + saved.error();
        }
    }
    if (!refusal.empty()) {
        app.say(refusal, "err");
        return;
    }
    app.log("Μηδενισμός «" + name + "»: σβήστηκαν " + std::to_string(removed.size()) + " κλειδιά μνήμης (" +
                (removed.empty() ? std::string("—") : join(removed, ", ")) + "). Τα PDF έμειναν.",
            "info");
    app.say("Έγινε. Ο «" + name + "» θα ξαναδιαβαστεί από την αρχή στην επόμενη άντληση" +
                (drop_pending ? " — και τα εκκρεμή καθάρισαν." : "."),
            "ok");
    app.refresh(true);
}

void delete_client(App& app) {
    const auto current = app.current_client();
    if (!current) return;
    const std::string name = *current;
    // The record as the question shows it: another computer may change it meanwhile.
    const auto seen = app.data().client_row(name);
    if (!ask_yes_no(
            &app, QStringLiteral("Διαγραφή πελάτη"),
            qs("Να αφαιρεθεί ο πελάτης «" + name +
               "» από τη λίστα;\n\nΤα PDF και οι φάκελοί του ΔΕΝ διαγράφονται.\n\nΠΡΟΣΟΧΗ: δεν σβήνεται "
               "ούτε η μνήμη συγχρονισμού. Αν τον ξαναφτιάξεις με το ΙΔΙΟ όνομα, θα συνεχίσει από εκεί "
               "που είχε μείνει. Για να ξαναρχίσει από την αρχή, χρησιμοποίησε το «🔄 Μηδενισμός "
               "συγχρονισμού» στην Επισκόπηση.")))
        return;
    bool gone = false;
    const auto update =
        app.data().update_clients([&](std::vector<ClientRecord>& records) -> std::optional<std::string> {
            std::vector<ClientRecord> kept;
            bool found = false;
            for (auto& record : records) {
                if (record.client_folder_name != name) {
                    kept.push_back(std::move(record));
                    continue;
                }
                if (!found && !(seen && same_record(record, *seen)))
                    return "Ο πελάτης «" + name +
                           "» άλλαξε από άλλον υπολογιστή στο μεταξύ — δεν αφαιρέθηκε. Δες τα τωρινά του "
                           "στοιχεία "
                           "και ξαναδοκίμασε.";
                found = true;
            }
            if (!found) {
                gone = true;
                return "Ο πελάτης «" + name + "» είχε ήδη αφαιρεθεί από τη λίστα (από άλλον υπολογιστή).";
            }
            records = std::move(kept);
            return std::nullopt;
        });
    if (!update) {
        app.say(update_failure_text(update, CLIENTS_FILE, "δεν άλλαξε τίποτα"), gone ? "info" : "err");
        if (gone) {
            app.set_current_client(std::nullopt);
            app.refresh(true);
        }
        return;
    }
    app.say("Ο πελάτης «" + name + "» αφαιρέθηκε από τη λίστα.", "info");
    app.set_current_client(std::nullopt);
    app.refresh(true);
}

}  // namespace kivotos::app
