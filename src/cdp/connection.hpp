#pragma once
// Calls and events over the browser pipe: every call gets an id and a deadline;
// a reader thread matches answers to calls and hands events to subscribers. When
// the pipe closes, every pending call fails at once with "Connection closed".
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cdp/pipe_transport.hpp"

namespace kivotos::cdp {

using Json = nlohmann::json;
using EventHandler = std::function<void(const Json& params, const std::string& session_id)>;

class Connection {
public:
    explicit Connection(std::unique_ptr<PipeTransport> transport);
    // Ends the browser (closing the pipe first) and the reader thread.
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Sends a call on a session ("" is the browser itself) and waits for its answer.
    // Throws Error(timeout / closed / protocol).
    Json call(std::string_view method, Json params, const std::string& session_id,
              std::chrono::milliseconds timeout);
    // Sends a call without waiting for its answer (safe inside event handlers, which
    // run on the reader thread and must never wait for an answer).
    void post(std::string_view method, Json params, const std::string& session_id);

    // Handlers run on the reader thread. Returns a token for unsubscribe.
    int subscribe(std::string method, EventHandler handler);
    void unsubscribe(int token);

    // Fails the pending calls of one session (its target went away).
    void fail_session(const std::string& session_id, const std::string& text);

    bool closed() const;
    PipeTransport& transport() { return *transport_; }

private:
    struct Pending {
        std::string method;
        std::string session_id;
        bool done = false;
        Json result;
        std::string error;
        bool closed = false;
    };
    void read_loop();
    void dispatch(const Json& message);

    std::unique_ptr<PipeTransport> transport_;
    mutable std::mutex mutex_;
    std::condition_variable answered_;
    std::map<long, std::shared_ptr<Pending>> pending_;
    std::map<int, std::pair<std::string, EventHandler>> handlers_;
    long next_id_ = 1;
    int next_token_ = 1;
    bool closed_ = false;
    std::thread reader_;
};

// Collects the events of one kind that pass a test, from the moment it is made:
// subscribe before the action that causes the event, then wait. The subscription
// ends with the object.
class EventWaiter {
public:
    using Test = std::function<bool(const Json& params, const std::string& session_id)>;
    using Pick = std::function<bool(const Json& params)>;
    EventWaiter(Connection& connection, std::string method, Test test);
    ~EventWaiter();
    EventWaiter(const EventWaiter&) = delete;
    EventWaiter& operator=(const EventWaiter&) = delete;

    // The first collected event (or the first that `pick` accepts). Throws
    // Error(timeout) naming `what`, or Error(closed) when the connection closes first.
    Json wait(std::chrono::milliseconds timeout, std::string_view what, const Pick& pick = {});

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable cv;
        std::vector<Json> events;
    };
    Connection& connection_;
    std::shared_ptr<Shared> shared_;
    int token_;
};

}  // namespace kivotos::cdp
