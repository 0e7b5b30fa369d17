#pragma once
// Tests that protect and unprotect keys: each gets a key store of its own (the
// platform's per-user key file lives under XDG_DATA_HOME here), and a scratch folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/temp_dir.hpp"

namespace kivotos::test {

class PrivateKeyStore : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_DATA_HOME");
        had_ = old != nullptr;
        if (old) saved_ = old;
        setenv("XDG_DATA_HOME", (keys_ / "data").c_str(), 1);
    }
    void TearDown() override {
        if (had_)
            setenv("XDG_DATA_HOME", saved_.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    TempDir keys_{"keys"};
    TempDir dir_;

private:
    std::string saved_;
    bool had_ = false;
};

}  // namespace kivotos::test
