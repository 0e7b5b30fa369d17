#pragma once
// While one lives, the process can open no new file: its descriptor limit is 0, so a
// writer that needs a work file of its own meets the failure that a full temporary
// folder or an exhausted descriptor table gives. Files already open stay usable.
#ifndef _WIN32
#include <sys/resource.h>

namespace kivotos::test {

class NoNewFiles {
public:
    NoNewFiles();
    ~NoNewFiles();
    NoNewFiles(const NoNewFiles&) = delete;
    NoNewFiles& operator=(const NoNewFiles&) = delete;

private:
    rlimit old_{};
};

}  // namespace kivotos::test
#endif
