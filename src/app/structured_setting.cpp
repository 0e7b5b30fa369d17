#include "app/structured_setting.hpp"

#include "common/worker_options.hpp"

namespace kivotos::app {

bool read_structured_setting(const nlohmann::json& ui_state) {
    if (!ui_state.is_object()) return true;
    const auto it = ui_state.find(STRUCTURED_SETTING_MEMBER);
    return it == ui_state.end() || !it->is_boolean() || it->get<bool>();
}

void write_structured_setting(nlohmann::json& ui_state, bool on) {
    if (!ui_state.is_object()) ui_state = nlohmann::json::object();
    ui_state[std::string(STRUCTURED_SETTING_MEMBER)] = on;
}

std::vector<std::string> structured_options(bool on) {
    if (on) return {};
    return {std::string(NO_STRUCTURED_OPTION)};
}

std::string structured_setting_text(bool on) {
    return on ? "Από την επόμενη εργασία: μαζί με κάθε PDF φυλάγεται και το ηλεκτρονικό παραστατικό (XML), "
                "και "
                "όπου ο πάροχος δεν δίνει PDF φτιάχνεται ένα από αυτό."
              : "Από την επόμενη εργασία: μόνο PDF, χωρίς το ηλεκτρονικό παραστατικό (XML).";
}

}  // namespace kivotos::app
