#include <unistd.h>

#include "platform/platform.hpp"

namespace kivotos::platform {

bool running_as_root() {
    return ::geteuid() == 0;
}

}  // namespace kivotos::platform
