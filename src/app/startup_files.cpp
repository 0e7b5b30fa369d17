#include "app/startup_files.hpp"

#include <optional>
#include <sstream>
#include <system_error>

#include "app/app_constants.hpp"
#include "common/atomic_file.hpp"
#include "common/dates.hpp"
#include "common/file_names.hpp"
#include "common/strings.hpp"
#include "office/registry.hpp"
#include "platform/platform.hpp"

namespace kivotos::app {
namespace fs = std::filesystem;

void ensure_clients_file(const fs::path& base_dir) {
    const fs::path file = base_dir / platform::to_path(CLIENTS_FILE);
    std::error_code ec;
    if (fs::exists(file, ec) || ec) return;
    std::string text = "\xEF\xBB\xBF";
    for (size_t i = 0; i < office::CSV_FIELDS.size(); ++i) {
        if (i) text += ',';
        text += office::CSV_FIELDS[i];
    }
    text += "\r\n";
    // Written whole or not at all: a half header would be a registry for good.
    (void)write_file_atomic(file, text);
}

namespace {

// What one instance lock says to this process.
struct SeenLock {
    enum class State { absent, unreadable, free, blocks, other_computer };
    State state = State::absent;
    std::string computer;
};

SeenLock look_at(const fs::path& lock, platform::Pid self, const AliveTest& alive,
                 const office::Computer& computer) {
    using State = SeenLock::State;
    std::error_code ec;
    if (!fs::exists(lock, ec)) return {ec ? State::unreadable : State::absent, {}};
    const auto text = read_file(lock);
    if (!text) return {State::unreadable, {}};
    std::istringstream words(*text);
    std::string first;
    words >> first;
    platform::Pid pid = 0;
    if (!first.empty()) {
        size_t used = 0;
        try {
            pid = std::stoll(first, &used);
        } catch (...) {
            return {State::unreadable, {}};  // damaged lock: the window opens, the file stays
        }
        if (used != first.size()) return {State::unreadable, {}};
    }
    std::string host, boot;
    for (std::string word; words >> word;) {
        if (word.rfind("host=", 0) == 0) host = word.substr(5);
        if (word.rfind("boot=", 0) == 0) boot = word.substr(5);
    }
    const auto written = fs::last_write_time(lock, ec);
    if (ec) return {State::unreadable, {}};
    const bool fresh = fs::file_time_type::clock::now() - written < INSTANCE_LOCK_FRESH;
    if (!host.empty() && !iequals_ascii(host, computer.name))
        return {fresh ? State::other_computer : State::free, host};
    // This computer's: a window of an earlier start has ended, whatever runs under its
    // number now. An older version's lock names no computer and is judged as it was.
    if (!host.empty() && !office::may_be_same_boot(boot, computer.boot)) return {State::free, {}};
    if (fresh && pid != 0 && pid != self && alive(pid)) return {State::blocks, {}};
    return {State::free, {}};
}

// The lock this process wrote, for its release.
struct WrittenLock {
    fs::path file;
    std::string text;
};
std::optional<WrittenLock>& written_lock() {
    static std::optional<WrittenLock> written;
    return written;
}

}  // namespace

InstanceCheck check_single_instance(const fs::path& base_dir, platform::Pid self, const AliveTest& alive,
                                    const office::Computer& computer) {
    using State = SeenLock::State;
    const fs::path shared = base_dir / platform::to_path(INSTANCE_LOCK);
    const fs::path own =
        base_dir / platform::to_path(".kivotos_ui." + sanitize_folder_name(computer.name) + ".lock");
    const SeenLock first = look_at(shared, self, alive, computer);
    // This computer's window may have written its own lock while another computer held
    // the shared one.
    if (first.state == State::blocks || look_at(own, self, alive, computer).state == State::blocks) return {};
    InstanceCheck check;
    check.opens = true;
    if (first.state == State::other_computer) check.other_computer = first.computer;
    // A shared lock that cannot be read, or another computer's, is left as it is.
    const bool beside = first.state == State::unreadable || first.state == State::other_computer;
    const fs::path target = beside ? own : shared;
    const std::string text = std::to_string(self) + " " + local_iso_seconds() + " host=" + computer.name +
                             " boot=" + computer.boot;
    if (write_file_atomic(target, text)) written_lock() = WrittenLock{target, text};
    return check;
}

std::string open_elsewhere_text(const std::string& computer) {
    return "Το Kivotos είναι ανοιχτό σε αυτόν τον φάκελο και στον υπολογιστή «" + computer +
           "». Μία εργασία τρέχει κάθε φορά, από όποιον υπολογιστή κι αν ξεκινήσει.";
}

void release_instance_lock() {
    auto& written = written_lock();
    if (!written) return;
    const auto text = read_file(written->file);
    std::error_code ec;
    if (text && *text == written->text) fs::remove(written->file, ec);
    written.reset();
}

Result<nlohmann::json> load_ui_state(const fs::path& base_dir) {
    const fs::path file = base_dir / platform::to_path(UI_STATE_FILE);
    std::error_code ec;
    if (!fs::exists(file, ec) && !ec) return nlohmann::json::object();
    auto read = read_file(file);
    if (!read)
        return Result<nlohmann::json>::failure(platform::from_path(file) + ": " + read.error(), read.code());
    std::string text = std::move(*read);
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return nlohmann::json::object();
    return parsed;
}

void save_ui_state(const fs::path& base_dir, const nlohmann::json& data) {
    // A file error is ignored: the window opens with its default geometry next time.
    (void)write_file_atomic(base_dir / platform::to_path(UI_STATE_FILE), data.dump(2, ' ', false) + "\n");
}

}  // namespace kivotos::app
