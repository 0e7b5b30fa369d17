#pragma once
// The one error type of the DevTools client. Its texts for a dead browser or pipe
// carry "Connection closed" or "Target closed", which callers read as a crash.
#include <stdexcept>
#include <string>

namespace kivotos::cdp {

enum class ErrorKind {
    launch,    // the browser could not be found or started
    timeout,   // a call or a wait passed its deadline
    closed,    // the pipe or the target went away
    protocol,  // the browser answered a call with an error
    script,    // a script raised an exception
};

class Error : public std::runtime_error {
public:
    Error(ErrorKind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
    ErrorKind kind() const { return kind_; }

private:
    ErrorKind kind_;
};

// Texts that mean the browser died; shared with the capture's crash test.
inline constexpr const char* CONNECTION_CLOSED_TEXT = "Connection closed";
inline constexpr const char* TARGET_CLOSED_TEXT = "Target closed";
inline constexpr const char* BROWSER_CLOSED_TEXT = "has been closed";

}  // namespace kivotos::cdp
