#pragma once
// One attached target (the browser itself, a page, or a cross-origin frame) on the
// shared connection.
#include <chrono>
#include <string>
#include <string_view>

#include "cdp/connection.hpp"

namespace kivotos::cdp {

class Session {
public:
    Session(Connection& connection, std::string id, std::chrono::milliseconds call_timeout)
        : connection_(&connection), id_(std::move(id)), call_timeout_(call_timeout) {}

    Json call(std::string_view method, Json params = Json::object()) const {
        return connection_->call(method, std::move(params), id_, call_timeout_);
    }
    Json call(std::string_view method, Json params, std::chrono::milliseconds timeout) const {
        return connection_->call(method, std::move(params), id_, timeout);
    }
    void post(std::string_view method, Json params = Json::object()) const {
        connection_->post(method, std::move(params), id_);
    }

    const std::string& id() const { return id_; }
    Connection& connection() const { return *connection_; }
    std::chrono::milliseconds call_timeout() const { return call_timeout_; }

private:
    Connection* connection_;
    std::string id_;
    std::chrono::milliseconds call_timeout_;
};

}  // namespace kivotos::cdp
