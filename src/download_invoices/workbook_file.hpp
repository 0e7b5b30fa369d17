#pragma once
// Saving a workbook, the same way for every workbook (pending lists, period reports,
// search exports): the library writes it to a work file beside its target, which is
// forced to the disk and put in place in one step. What went wrong is told in the
// system's words; the library's own text on standard error is never the only trace.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

struct lxw_workbook;

namespace kivotos::download {

// What became of the file that a failed save was to replace.
enum class OldWorkbook {
    none,     // there was none
    removed,  // out of date, so removed
    kept,     // out of date, but held by another program, read-only or not removable
};

// How saving a workbook went; an empty code when it is in place.
struct WorkbookSave {
    std::error_code code;
    std::string cause;       // the system's description (the writer's own words when it gave no cause)
    bool held = false;       // another program holds the file (open in a spreadsheet program)
    bool no_writer = false;  // the workbook writer cannot work at all (no memory, no work file of its own)
    OldWorkbook old = OldWorkbook::none;
    bool ok() const { return !code; }
};

// The failure of a step about `path` (making, replacing or placing the file).
WorkbookSave failed_save(const std::error_code& code, const std::filesystem::path& path);

// The library could not start a workbook (nothing allocated, or the work file of its
// streaming mode not made); `cause` is errno right after, 0 when there is none.
WorkbookSave writer_unavailable(int cause);

// Closes `workbook`, which writes it out to the file it was made for.
WorkbookSave close_workbook(lxw_workbook* workbook);

// Whether a file is marked read-only. Windows refuses to replace such a file; it is
// refused here too, so that both platforms behave alike.
bool read_only_file(const std::filesystem::path& path);

// Puts a finished work file in place under a name (forced to the disk, renamed in one
// step; the work file stays on failure); a read-only target is refused. Replaceable, so
// that a refusal can be exercised where the platform never refuses.
using PlaceFile =
    std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>;
std::error_code place_file_by_rename(const std::filesystem::path& from, const std::filesystem::path& to);

// The whole save: `build` makes and closes the workbook at the work file it is given
// (close_workbook's result), which is then put in place under `target`. On failure the
// work file is gone and the out-of-date workbook under `target` is dealt with
// (drop_stale_workbook).
using BuildWorkbook = std::function<WorkbookSave(const std::filesystem::path& work)>;
WorkbookSave save_workbook(const std::filesystem::path& target, const BuildWorkbook& build,
                           const PlaceFile& place = place_file_by_rename);

// After a failed save the workbook under `target` is out of date: it is removed, so that
// nobody reads it as current, unless another program holds it or it is read-only (it
// then stays, and the warning says so). Sets `save.old`.
void drop_stale_workbook(const std::filesystem::path& target, WorkbookSave& save);

// "Προειδοποίηση: δεν γράφτηκε το {file} ({cause})" and what became of the old file.
std::string workbook_warning(const std::filesystem::path& target, const WorkbookSave& save);

// The event by which the window learns of a workbook that was not written:
// workbook_failed with the client, the file and the cause.
void emit_workbook_failed(std::string_view client, const std::filesystem::path& target,
                          const WorkbookSave& save);

}  // namespace kivotos::download
