/*
 * Saves a workbook through a work file and describes every failure in one WorkbookSave.
 * save_workbook lets `build` write the work file and `place` move it under the target; when either
 * fails it removes the work file and lets drop_stale_workbook decide about the old target. An
 * empty code means success, so each failure path has to set a code that is not empty. The warning
 * and the event are both made from that one record.
 */
#include "download_invoices/workbook_file.hpp"

#include <xlsxwriter.h>

#include <cerrno>

#include "common/atomic_file.hpp"
#include "common/output.hpp"
#include "common/worker_events.hpp"
#include "platform/platform.hpp"

namespace kivotos::download {
namespace {

namespace fs = std::filesystem;

// The library's errors for which errno holds the system's cause (it quotes errno itself
// for these on standard error).
bool errno_tells(lxw_error error) {
    switch (error) {
        case LXW_ERROR_CREATING_XLSX_FILE:
        case LXW_ERROR_CREATING_TMPFILE:
        case LXW_ERROR_ZIP_FILE_OPERATION:
        case LXW_ERROR_ZIP_PARAMETER_ERROR:
        case LXW_ERROR_ZIP_BAD_ZIP_FILE:
        case LXW_ERROR_ZIP_INTERNAL_ERROR:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool read_only_file(const fs::path& path) {
    std::error_code ec;
    const auto st = fs::status(path, ec);
    // A file that is missing or whose status cannot be read counts as not read-only; a real
    // obstacle then shows up when the file is replaced.
    if (ec || !fs::exists(st)) return false;
    // Only the owner's write bit counts: mode 0444 is read-only, 0644 is not.
    return (st.permissions() & fs::perms::owner_write) == fs::perms::none;
}

WorkbookSave failed_save(const std::error_code& code, const fs::path& path) {
    WorkbookSave save;
    // An empty code would make ok() report success for a failed step, so it is replaced by a
    // general I/O error.
    save.code = code ? code : std::make_error_code(std::errc::io_error);
    save.cause = platform::system_error_text(save.code);
    save.held = platform::held_by_another_program(save.code, path);
    return save;
}

WorkbookSave writer_unavailable(int cause) {
    WorkbookSave save;
    save.no_writer = true;
    save.code = cause ? std::error_code(cause, std::generic_category())
                      : std::make_error_code(std::errc::not_enough_memory);
    save.cause = platform::system_error_text(save.code);
    return save;
}

WorkbookSave close_workbook(lxw_workbook* workbook) {
    // Cleared first and copied right after the close, so that the value belongs to this call and
    // no later call can overwrite it.
    errno = 0;
    const lxw_error error = workbook_close(workbook);
    const int cause = errno;
    if (error == LXW_NO_ERROR) return {};
    WorkbookSave save;
    // An error from the list with errno still 0 falls to the other branch too and is told in the
    // library's words.
    if (errno_tells(error) && cause != 0) {
        save.code = std::error_code(cause, std::generic_category());
        save.cause = platform::system_error_text(save.code);
    } else {
        save.code = std::make_error_code(std::errc::io_error);
        save.cause = lxw_strerror(error);
        // workbook_warning puts the cause in parentheses and ends the sentence itself, so the
        // library's full stop would stand in the middle.
        if (save.cause.ends_with('.')) save.cause.pop_back();
    }
    return save;
}

std::error_code place_file_by_rename(const fs::path& from, const fs::path& to) {
    // On POSIX a rename needs write access to the folder, not to the file it replaces, so without
    // this check a read-only target would be replaced there.
    if (read_only_file(to)) return std::make_error_code(std::errc::permission_denied);
    return try_replace_file(from, to);
}

WorkbookSave save_workbook(const fs::path& target, const BuildWorkbook& build, const PlaceFile& place) {
    const fs::path work = atomic_temp_path(target);
    WorkbookSave save = build(work);
    if (save.ok()) {
        // The failure is tied to the target, not the work file, since the target is what another
        // program may hold open. drop_stale_workbook reads that `held` flag below.
        if (const auto ec = place(work, target)) save = failed_save(ec, target);
    }
    if (save.ok()) return save;
    std::error_code ignored;
    fs::remove(work, ignored);
    drop_stale_workbook(target, save);
    return save;
}

void drop_stale_workbook(const fs::path& target, WorkbookSave& save) {
    std::error_code ec;
    // symlink_status does not follow a link, so a link whose destination is gone still counts as
    // an old file.
    if (!fs::exists(fs::symlink_status(target, ec))) {
        save.old = OldWorkbook::none;
        return;
    }
    if (save.held || read_only_file(target)) {
        save.old = OldWorkbook::kept;
        return;
    }
    save.old = fs::remove(target, ec) && !ec ? OldWorkbook::removed : OldWorkbook::kept;
}

std::string workbook_warning(const fs::path& target, const WorkbookSave& save) {
    std::string text =
        "Προειδοποίηση: δεν γράφτηκε το " + platform::from_path(target) + " (" + save.cause + ")";
    if (save.held) text += " — είναι ανοιχτό σε άλλο πρόγραμμα (Excel)";
    switch (save.old) {
        case OldWorkbook::removed:
            return text + " — το παλιό αρχείο διαγράφηκε, για να μη διαβαστεί ως τρέχον.";
        case OldWorkbook::kept:
            return text + " — το αρχείο που έμεινε εκεί είναι παλιό.";
        case OldWorkbook::none:
            break;
    }
    return text + ".";
}

void emit_workbook_failed(std::string_view client, const fs::path& target, const WorkbookSave& save) {
    event::emit(event::WorkbookFailed{std::string(client), platform::from_path(target), save.cause});
}

}  // namespace kivotos::download
