#include "app/startup_files.hpp"

#include <sstream>
#include <system_error>

#include "app/app_constants.hpp"
#include "common/atomic_file.hpp"
#include "common/dates.hpp"
#include "office/registry.hpp"
#include "platform/platform.hpp"

namespace kivotos::app {
namespace fs = std::filesystem;

void ensure_clients_file(const fs::path& base_dir) {
    const fs::path file = base_dir / platform::to_path(CLIENTS_FILE);
    std::error_code ec;
    if (fs::exists(file, ec) || ec) return;
    std::string text = "\xEF\xBB\xBF";
    for (size_t i = 0; i < download::CSV_FIELDS.size(); ++i) {
        if (i) text += ',';
        text += download::CSV_FIELDS[i];
    }
    text += "\r\n";
    // Written whole or not at all: a half header would be a registry for good.
    (void)write_file_atomic(file, text);
}

bool single_instance_ok(const fs::path& base_dir, platform::Pid self, const AliveTest& alive) {
    const fs::path lock = base_dir / platform::to_path(INSTANCE_LOCK);
    std::error_code ec;
    if (fs::exists(lock, ec)) {
        const auto text = read_file(lock);
        if (!text) return true;  // unreadable lock: open the window, leave the file alone
        std::string first;
        std::istringstream words(*text);
        words >> first;
        platform::Pid pid = 0;
        if (!first.empty()) {
            size_t used = 0;
            try {
                pid = std::stoll(first, &used);
            } catch (...) {
                return true;  // damaged lock: open the window, leave the file alone
            }
            if (used != first.size()) return true;
        }
        const auto written = fs::last_write_time(lock, ec);
        if (ec) return true;
        const auto age = fs::file_time_type::clock::now() - written;
        const bool fresh = age < INSTANCE_LOCK_FRESH;
        if (fresh && pid != 0 && pid != self && alive(pid)) return false;
    } else if (ec) {
        return true;
    }
    (void)write_file_atomic(lock, std::to_string(self) + " " + local_iso_seconds());
    return true;
}

void release_instance_lock(const fs::path& base_dir) {
    std::error_code ec;
    fs::remove(base_dir / platform::to_path(INSTANCE_LOCK), ec);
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
