#pragma once
// The structured documents of tests/fixtures/einvoice (each validated by hand against
// its schema: UBL 2.1 Invoice and CreditNote, myDATA's detailed InvoicesDoc).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kivotos::test {

inline const std::string FIXTURE_MARK = "400001234567890";
inline const std::string FIXTURE_CLIENT_AFM = "094019245";  // the recipient of every fixture

inline std::string einvoice_fixture(const std::string& name) {
    const char* root = std::getenv("KIVOTOS_FIXTURES");
    EXPECT_NE(root, nullptr);
    std::ifstream in(std::filesystem::path(root ? root : ".") / "einvoice" / name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text with its first `from` replaced by `to` (the fixture must hold `from`).
inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

}  // namespace kivotos::test
