#ifndef _WIN32
#include "platform/platform.hpp"

namespace kivotos::platform {

std::vector<std::string> utf8_arguments(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}

// POSIX streams carry bytes as they are; the output channel already writes UTF-8.
void set_std_streams_utf8() {}

}  // namespace kivotos::platform
#endif
