/*
 * Gives the index tests a private client folder and helpers that build rows and move raw bytes to
 * and from disk. SetUp only works out the folder's path and creates nothing, so a test can check
 * whether a merge creates it; TearDown removes the whole tree.
 */
#pragma once
// A fresh client folder per test, and short ways to build rows and read files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "invoice_index/index.hpp"
#include "platform/platform.hpp"

namespace kivotos::index::test {

// Columns without a parameter stay empty, and the kind defaults to expense.
inline IndexRow row(std::string mark, std::string date, std::string name = {}, std::string url = {},
                    std::string kind = std::string(KIND_EXPENSE)) {
    IndexRow r;
    r.mark = std::move(mark);
    r.kind = std::move(kind);
    r.date = std::move(date);
    r.name = std::move(name);
    r.url = std::move(url);
    return r;
}

// A file that cannot be opened gives an empty string, so a missing file looks the same as an empty
// one here.
inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Missing parent folders are created first. The temporary stream closes at the end of its
// statement, so the bytes are written out before the caller goes on.
inline void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class ClientFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        root_ = std::filesystem::temp_directory_path() / ("kivotos-index-test-" + std::to_string(rd()));
        folder = root_ / platform::to_path("ΠΕΛΑΤΗΣ Α.Ε.");
    }
    void TearDown() override {
        // The error code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    std::filesystem::path file() const { return index_path(folder); }

    std::filesystem::path folder;

private:
    std::filesystem::path root_;
};

}  // namespace kivotos::index::test
