#pragma once
// A fresh folder for one test, removed with everything in it when the test ends.
#include <filesystem>
#include <string>
#include <string_view>

namespace kivotos::test {

class TempDir {
public:
    // Created under the system's temporary folder as "kivotos-<prefix>-<random>".
    explicit TempDir(std::string_view prefix = "test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& rel) const { return path_ / rel; }

    // Writes a file (parents created) and returns its path.
    std::filesystem::path write(const std::filesystem::path& rel, std::string_view content) const;
    // The file's bytes, or "" when it cannot be read.
    std::string read(const std::filesystem::path& rel) const;

private:
    std::filesystem::path path_;
};

// Reads a whole file ("" when it cannot be read).
std::string read_text_file(const std::filesystem::path& path);
// Writes a whole file, creating its parents.
void write_text_file(const std::filesystem::path& path, std::string_view content);

}  // namespace kivotos::test
