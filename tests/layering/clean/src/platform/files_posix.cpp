#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.hpp"

namespace kivotos::platform::detail {}  // namespace kivotos::platform::detail
