// The local IPv4 address towards a host: connecting a datagram socket sends nothing
// but makes the kernel pick the outgoing interface.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/platform.hpp"

namespace kivotos::platform {

std::optional<std::string> local_ipv4_towards(std::string_view host) {
    if (host.empty()) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(std::string(host).c_str(), "443", &hints, &found) != 0 || !found)
        return std::nullopt;
    std::optional<std::string> result;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
        sockaddr_in local{};
        socklen_t len = sizeof local;
        char text[INET_ADDRSTRLEN];
        if (connect(fd, found->ai_addr, found->ai_addrlen) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 &&
            local.sin_family == AF_INET && local.sin_addr.s_addr != htonl(INADDR_ANY) &&
            inet_ntop(AF_INET, &local.sin_addr, text, sizeof text))
            result = text;
        close(fd);
    }
    freeaddrinfo(found);
    return result;
}

}  // namespace kivotos::platform
