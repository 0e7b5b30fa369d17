// The local IPv4 address towards a host: connecting a datagram socket sends nothing
// but makes the kernel pick the outgoing interface.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

}  // namespace

std::optional<std::string> local_ipv4_towards(std::string_view host) {
    if (host.empty()) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(loopback_name(host) ? "127.0.0.1" : std::string(host).c_str(), "443", &hints, &found) !=
            0 ||
        !found)
        return std::nullopt;
    std::optional<std::string> result;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
        sockaddr_in local{};
        socklen_t len = sizeof local;
        char text[INET_ADDRSTRLEN];
        if (connect(fd, found->ai_addr, found->ai_addrlen) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 && local.sin_family == AF_INET &&
            local.sin_addr.s_addr != htonl(INADDR_ANY) &&
            inet_ntop(AF_INET, &local.sin_addr, text, sizeof text))
            result = text;
        close(fd);
    }
    freeaddrinfo(found);
    return result;
}

}  // namespace kivotos::platform
