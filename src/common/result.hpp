#pragma once
// A value or the text of an expected failure (a missing file, a parse error); a failure
// that came from the system also keeps its code. Both forms are [[nodiscard]]: a
// failure that nobody looks at is a failure lost.
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace kivotos {

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}
    static Result failure(std::string error, std::error_code code = {}) {
        Result r;
        r.error_ = std::move(error);
        r.code_ = code;
        return r;
    }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    T& value() { return *value_; }
    const T& value() const { return *value_; }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    const std::string& error() const { return error_; }
    const std::error_code& code() const { return code_; }  // empty when not from the system

private:
    Result() = default;
    std::optional<T> value_;
    std::string error_;
    std::error_code code_;
};

// Done, with nothing to hand back (`return {};`), or the text of a failure; a failure
// that came from the system also keeps its code, for a caller that reports the cause.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    static Result failure(std::string error, std::error_code code = {}) {
        Result r;
        r.failed_ = true;
        r.error_ = std::move(error);
        r.code_ = code;
        return r;
    }

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return error_; }
    const std::error_code& code() const { return code_; }  // empty when not from the system

private:
    bool failed_ = false;  // not the error's emptiness: a failure may come without a text
    std::string error_;
    std::error_code code_;
};

}  // namespace kivotos
