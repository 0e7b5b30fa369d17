#include "platform/platform.hpp"

namespace kivotos::platform {

// Windows has no superuser in the POSIX sense; the browser's sandbox works for admins.
bool running_as_root() {
    return false;
}

}  // namespace kivotos::platform
