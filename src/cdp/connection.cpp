#include "cdp/connection.hpp"

#include <vector>

#include "cdp/error.hpp"

namespace kivotos::cdp {

Connection::Connection(std::unique_ptr<PipeTransport> transport) : transport_(std::move(transport)) {
    reader_ = std::thread([this] { read_loop(); });
}

Connection::~Connection() {
    transport_->shut_down(std::chrono::milliseconds(3000));
    if (reader_.joinable()) reader_.join();
}

bool Connection::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

void Connection::read_loop() {
    while (auto message = transport_->receive()) {
        Json parsed = Json::parse(*message, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object()) continue;
        dispatch(parsed);
    }
    std::lock_guard lock(mutex_);
    closed_ = true;
    for (auto& [id, pending] : pending_) {
        pending->closed = true;
        pending->done = true;
    }
    pending_.clear();
    answered_.notify_all();
}

void Connection::dispatch(const Json& message) {
    std::string session_id = message.value("sessionId", "");
    if (auto id = message.find("id"); id != message.end() && id->is_number_integer()) {
        std::lock_guard lock(mutex_);
        auto it = pending_.find(id->get<long>());
        if (it == pending_.end()) return;
        auto& pending = *it->second;
        if (auto error = message.find("error"); error != message.end()) {
            pending.error = error->value("message", std::string("unknown error"));
            if (auto data = error->find("data"); data != error->end() && data->is_string())
                pending.error += " (" + data->get<std::string>() + ")";
        } else {
            pending.result = message.value("result", Json::object());
        }
        pending.done = true;
        pending_.erase(it);
        answered_.notify_all();
        return;
    }
    std::string method = message.value("method", "");
    if (method.empty()) return;
    const Json params = message.value("params", Json::object());
    std::vector<EventHandler> to_call;
    {
        std::lock_guard lock(mutex_);
        for (auto& [token, entry] : handlers_)
            if (entry.first == method) to_call.push_back(entry.second);
    }
    // A target that detaches takes its pending calls with it.
    if (method == "Target.detachedFromTarget")
        fail_session(params.value("sessionId", ""), TARGET_CLOSED_TEXT);
    for (auto& handler : to_call) handler(params, session_id);
}

void Connection::fail_session(const std::string& session_id, const std::string& text) {
    if (session_id.empty()) return;
    std::lock_guard lock(mutex_);
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->second->session_id == session_id) {
            it->second->error = text;
            it->second->done = true;
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    answered_.notify_all();
}

namespace {
std::string message_text(long id, std::string_view method, const Json& params,
                         const std::string& session_id) {
    Json message = {{"id", id}, {"method", method}, {"params", params.is_null() ? Json::object() : params}};
    if (!session_id.empty()) message["sessionId"] = session_id;
    return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}
}  // namespace

Json Connection::call(std::string_view method, Json params, const std::string& session_id,
                      std::chrono::milliseconds timeout) {
    auto pending = std::make_shared<Pending>();
    pending->method = std::string(method);
    pending->session_id = session_id;
    long id;
    {
        std::lock_guard lock(mutex_);
        if (closed_) throw Error(ErrorKind::closed, std::string(method) + ": " + CONNECTION_CLOSED_TEXT);
        id = next_id_++;
        pending_[id] = pending;
    }
    if (!transport_->send(message_text(id, method, params, session_id))) {
        std::lock_guard lock(mutex_);
        pending_.erase(id);
        throw Error(ErrorKind::closed, std::string(method) + ": " + CONNECTION_CLOSED_TEXT);
    }
    std::unique_lock lock(mutex_);
    if (!answered_.wait_for(lock, timeout, [&] { return pending->done; })) {
        pending_.erase(id);
        throw Error(ErrorKind::timeout,
                    std::string(method) + ": no answer within " + std::to_string(timeout.count()) + " ms");
    }
    if (pending->closed) throw Error(ErrorKind::closed, std::string(method) + ": " + CONNECTION_CLOSED_TEXT);
    if (!pending->error.empty()) {
        bool gone = pending->error == TARGET_CLOSED_TEXT ||
                    pending->error.find("Session with given id not found") != std::string::npos ||
                    pending->error.find("No target with given id") != std::string::npos;
        if (gone) throw Error(ErrorKind::closed, std::string(method) + ": " + TARGET_CLOSED_TEXT);
        throw Error(ErrorKind::protocol, std::string(method) + ": " + pending->error);
    }
    return std::move(pending->result);
}

void Connection::post(std::string_view method, Json params, const std::string& session_id) {
    long id;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        id = next_id_++;
    }
    transport_->send(message_text(id, method, params, session_id));
}

int Connection::subscribe(std::string method, EventHandler handler) {
    std::lock_guard lock(mutex_);
    int token = next_token_++;
    handlers_[token] = {std::move(method), std::move(handler)};
    return token;
}

void Connection::unsubscribe(int token) {
    std::lock_guard lock(mutex_);
    handlers_.erase(token);
}

EventWaiter::EventWaiter(Connection& connection, std::string method, Test test)
    : connection_(connection), shared_(std::make_shared<Shared>()) {
    token_ = connection_.subscribe(std::move(method), [shared = shared_, test = std::move(test)](
                                                          const Json& params, const std::string& session_id) {
        if (test && !test(params, session_id)) return;
        std::lock_guard lock(shared->mutex);
        shared->events.push_back(params);
        shared->cv.notify_all();
    });
}

EventWaiter::~EventWaiter() {
    connection_.unsubscribe(token_);
}

Json EventWaiter::wait(std::chrono::milliseconds timeout, std::string_view what, const Pick& pick) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(shared_->mutex);
    for (;;) {
        for (const auto& event : shared_->events)
            if (!pick || pick(event)) return event;
        if (connection_.closed())
            throw Error(ErrorKind::closed, std::string(what) + ": " + CONNECTION_CLOSED_TEXT);
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            throw Error(ErrorKind::timeout, std::string(what) + ": timeout of " +
                                                std::to_string(timeout.count()) + " ms exceeded");
        shared_->cv.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(50)));
    }
}

}  // namespace kivotos::cdp
