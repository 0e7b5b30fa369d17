/*
 * Lowers only the soft limit and keeps the hard one, so the destructor can restore the old value
 * without privileges.
 */
#ifndef _WIN32
#include "support/no_new_files.hpp"

#include <gtest/gtest.h>

namespace kivotos::test {

NoNewFiles::NoNewFiles() {
    EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &old_), 0);
    rlimit none{0, old_.rlim_max};
    EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
}

NoNewFiles::~NoNewFiles() {
    setrlimit(RLIMIT_NOFILE, &old_);
}

}  // namespace kivotos::test
#endif
