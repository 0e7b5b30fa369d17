#include <unistd.h>
#include <sys/stat.h>

#include "platform/platform.hpp"

namespace kivotos::platform::detail {
}  // namespace kivotos::platform::detail
