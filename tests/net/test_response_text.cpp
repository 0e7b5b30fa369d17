#include <gtest/gtest.h>

#include "net/response_kind.hpp"

namespace kivotos::net {
namespace {

Response answer(std::string content_type, std::string body) {
    Response r;
    r.status = 200;
    r.headers = {{"Content-Type", std::move(content_type)}};
    r.body = std::move(body);
    return r;
}

// A viewer page of a Greek provider may come in a Greek legacy character set; its text
// is read as UTF-8 (the Windows package trims ICU's converters to these).
TEST(BodyText, GreekCharacterSetsBecomeUtf8) {
    // "Τιμολόγιο" in windows-1253 and in ISO-8859-7 (they differ in the accented capitals).
    const std::string windows_1253 = "\xD4\xE9\xEC\xEF\xEB\xFC\xE3\xE9\xEF";
    const std::string iso_8859_7 = "\xD4\xE9\xEC\xEF\xEB\xFC\xE3\xE9\xEF";
    struct Case {
        std::string content_type;
        std::string body;
        std::string text;
    };
    const Case cases[] = {
        {"text/html; charset=windows-1253", windows_1253, "Τιμολόγιο"},
        {"text/html; charset=\"Windows-1253\"", windows_1253 + " \xA2", "Τιμολόγιο Ά"},
        {"text/html; charset=iso-8859-7", iso_8859_7 + " \xB6", "Τιμολόγιο Ά"},
        {"text/html;charset=ISO-8859-1", "caf\xE9", "café"},
        {"text/html; charset=windows-1252", "\x80 5", "€ 5"},
        {"text/html; charset=utf-8", "Τιμολόγιο", "Τιμολόγιο"},
        {"text/html", "Τιμολόγιο", "Τιμολόγιο"},
        // A character set nobody knows: the bytes as they came.
        {"text/html; charset=x-unknown-set", "abc\xD4", "abc\xD4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(body_text(answer(c.content_type, c.body)), c.text) << c.content_type;
}

}  // namespace
}  // namespace kivotos::net
