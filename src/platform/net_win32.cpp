// The local IPv4 address towards a host: connecting a datagram socket sends nothing
// but makes the system pick the outgoing interface.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/platform.hpp"

namespace kivotos::platform {
namespace {

// "localhost" and every name under ".localhost" are the loopback interface (RFC 6761),
// as curl and Chromium treat them, whatever the system's resolver says.
bool loopback_name(std::string_view host) {
    std::string lower;
    for (char c : host) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (!lower.empty() && lower.back() == '.') lower.pop_back();
    return lower == "localhost" || lower.ends_with(".localhost");
}

bool winsock_ready() {
    static const bool ready = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

}  // namespace

std::optional<std::string> local_ipv4_towards(std::string_view host) {
    if (host.empty() || !winsock_ready()) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(loopback_name(host) ? "127.0.0.1" : std::string(host).c_str(), "443", &hints, &found) !=
            0 ||
        !found)
        return std::nullopt;
    std::optional<std::string> result;
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s != INVALID_SOCKET) {
        sockaddr_in local{};
        int len = sizeof local;
        char text[INET_ADDRSTRLEN];
        if (connect(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0 &&
            getsockname(s, reinterpret_cast<sockaddr*>(&local), &len) == 0 && local.sin_family == AF_INET &&
            local.sin_addr.s_addr != htonl(INADDR_ANY) &&
            inet_ntop(AF_INET, &local.sin_addr, text, sizeof text))
            result = text;
        closesocket(s);
    }
    freeaddrinfo(found);
    return result;
}

}  // namespace kivotos::platform
