#pragma once
// Everything a child writes to a pipe until it closes it; shared by the POSIX tests and
// the Windows tests built with MinGW.
#include <string>

#include "platform/platform.hpp"

namespace kivotos::test_pipes {

inline std::string read_all(platform::PipeHandle h) {
    std::string all;
    char buf[4096];
    for (std::ptrdiff_t n; (n = platform::pipe_read(h, buf, sizeof buf)) > 0;)
        all.append(buf, static_cast<std::size_t>(n));
    return all;
}

}  // namespace kivotos::test_pipes
