#pragma once
// The core's UTF-8 text as the window's QString.
#include <QString>

#include <string_view>

namespace kivotos::app {

inline QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace kivotos::app
