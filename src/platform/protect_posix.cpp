// Per-user protection of a secret: libsodium secretbox with a random key kept in a
// file that only the user can read. The protected text is "sbox:" + Base64(nonce +
// ciphertext).
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/base64.hpp"
#include "platform/platform.hpp"

namespace kivotos::platform {
namespace {

constexpr std::string_view PREFIX = "sbox:";
constexpr const char* KEY_FILE_NAME = "protect.key";

std::filesystem::path key_dir() {
    return user_data_dir() / "Kivotos";
}

bool read_exact(int fd, unsigned char* out, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = read(fd, out + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    unsigned char extra;
    return read(fd, &extra, 1) == 0;  // a longer file is not our key
}

bool write_exact(int fd, const unsigned char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool load_key(unsigned char key[crypto_secretbox_KEYBYTES]) {
    int fd = open((key_dir() / KEY_FILE_NAME).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    bool ok = read_exact(fd, key, crypto_secretbox_KEYBYTES);
    close(fd);
    return ok;
}

// The key is written whole to a private temporary file and then linked to its name,
// which fails when the name exists: two processes creating the key at the same moment
// both end up using the one that was linked first, and nobody ever reads a half-written
// key.
bool create_key(unsigned char key[crypto_secretbox_KEYBYTES]) {
    std::error_code ec;
    auto dir = key_dir();
    std::filesystem::create_directories(dir, ec);
    chmod(dir.c_str(), 0700);
    crypto_secretbox_keygen(key);
    auto tmp = dir / (std::string(KEY_FILE_NAME) + ".tmp" + std::to_string(getpid()) + "." +
                      std::to_string(randombytes_random()));
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool ok = fchmod(fd, 0600) == 0 && write_exact(fd, key, crypto_secretbox_KEYBYTES) && fsync(fd) == 0;
    close(fd);
    if (ok && link(tmp.c_str(), (dir / KEY_FILE_NAME).c_str()) != 0) ok = false;
    unlink(tmp.c_str());
    return ok;
}

bool get_key(unsigned char key[crypto_secretbox_KEYBYTES], bool create) {
    if (sodium_init() < 0) return false;
    if (load_key(key)) return true;
    if (!create) return false;
    if (create_key(key)) return true;
    return load_key(key);  // another process created it first
}

}  // namespace

std::optional<std::string> protect_text(std::string_view plain) {
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!get_key(key, true)) return std::nullopt;
    std::string box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(box.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce, key);
    sodium_memzero(key, sizeof key);
    return std::string(PREFIX) + base64_encode(box);
}

std::optional<std::string> unprotect_text(std::string_view protected_text) {
    if (!protected_text.starts_with(PREFIX)) return std::nullopt;
    auto box = base64_decode(protected_text.substr(PREFIX.size()));
    if (!box || box->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!get_key(key, false)) return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(box->data());
    std::string plain(box->size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                        nonce + crypto_secretbox_NONCEBYTES,
                                        box->size() - crypto_secretbox_NONCEBYTES, nonce, key);
    sodium_memzero(key, sizeof key);
    if (rc != 0) return std::nullopt;
    return plain;
}

}  // namespace kivotos::platform
