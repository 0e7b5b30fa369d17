/*
 * Derives the office key from a passphrase, keeps it protected on this computer and seals texts
 * with it. create_office_key makes a key together with the file data from which derive_office_key
 * can obtain and confirm the same key again. remember_office_key puts a key in the local store
 * under an id, and recalled_office_key brings it back, from the process's cache when it is there.
 * seal_with_office_key writes that id into the box, and open_office_box recalls the key by it, so
 * a box opens only where its key was remembered.
 */
#include "office/office_key.hpp"

#include <sodium.h>

#include <limits>
#include <map>
#include <mutex>

#include "common/atomic_file.hpp"
#include "common/state_json.hpp"
#include "platform/base64.hpp"
#include "platform/platform.hpp"

namespace kivotos::office {
namespace fs = std::filesystem;
namespace {

// Part of the stored format: with another text here, check_of would no longer match the checks in
// existing key files and the right passphrase would be refused.
constexpr std::string_view CHECK_TEXT = "Kivotos office key check";
constexpr const char* LOCAL_STORE_NAME = "office_keys.json";
constexpr std::size_t KEY_BYTES = crypto_secretbox_KEYBYTES;

// Ties the project's own constants to libsodium's, so that a difference in sizes or limits stops
// the build.
static_assert(OFFICE_SALT_BYTES == crypto_pwhash_SALTBYTES && OFFICE_CHECK_BYTES == crypto_generichash_BYTES);
static_assert(OFFICE_OPSLIMIT_MIN == crypto_pwhash_OPSLIMIT_MIN &&
              OFFICE_MEMLIMIT_MIN == crypto_pwhash_MEMLIMIT_MIN &&
              OFFICE_MEMLIMIT_MAX == crypto_pwhash_MEMLIMIT_SENSITIVE);

bool sodium_ready() {
    // sodium_init returns 1 when the library was already initialised and a negative number on
    // failure, hence the comparison with 0. The static runs it once, even with several threads.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// A hash of the fixed text keyed with the office key: equal keys give equal checks, so a key can
// be confirmed without being stored in the file.
std::string check_of(const std::string& key) {
    std::string check(crypto_generichash_BYTES, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(check.data()), check.size(),
                       reinterpret_cast<const unsigned char*>(CHECK_TEXT.data()), CHECK_TEXT.size(),
                       reinterpret_cast<const unsigned char*>(key.data()), key.size());
    return check;
}

std::optional<SecretBytes> derive(std::string_view passphrase, const std::string& salt,
                                  unsigned long long ops, std::size_t mem) {
    // crypto_pwhash reads a fixed number of salt bytes through a bare pointer, so a shorter salt
    // must not reach it. The limits decide how much time and memory the call takes and may come
    // from a file, so they are checked before the work starts.
    if (!sodium_ready() || salt.size() != crypto_pwhash_SALTBYTES || !office_key_limits_allowed(ops, mem))
        return std::nullopt;
    std::string key(KEY_BYTES, '\0');
    // The algorithm is named rather than left to the library's default: the same passphrase, salt
    // and limits must give the same key later. A failure here usually means that the memory could
    // not be had.
    if (crypto_pwhash(reinterpret_cast<unsigned char*>(key.data()), key.size(), passphrase.data(),
                      passphrase.size(), reinterpret_cast<const unsigned char*>(salt.data()), ops, mem,
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        return std::nullopt;
    return SecretBytes(std::move(key));
}

fs::path local_store() {
    return platform::user_data_dir() / "Kivotos" / LOCAL_STORE_NAME;
}

// The keys this process has recalled, so that a run over hundreds of clients reads the
// store once; by store and id (a store is one user's on one computer).
std::mutex& cache_mutex() {
    static std::mutex m;
    return m;
}
// Use it only with cache_mutex held, as remember_office_key and recalled_office_key do.
std::map<std::string, SecretBytes>& cache() {
    static std::map<std::string, SecretBytes> keys;
    return keys;
}

std::string cache_key(const std::string& id) {
    return platform::from_path(local_store()) + "\n" + id;
}

// A store that is missing, unreadable or not a JSON object counts as empty.
OrderedJson read_local_store() {
    const auto text = read_file(local_store());
    if (!text) return OrderedJson::object();
    auto parsed = parse_ordered_json(*text);
    return parsed && parsed->is_object() ? std::move(*parsed) : OrderedJson::object();
}

}  // namespace

SecretBytes::~SecretBytes() {
    // sodium_memzero is used because the compiler may drop an ordinary memset on memory about to
    // be freed.
    if (!bytes_.empty()) sodium_memzero(bytes_.data(), bytes_.size());
}

KdfLimits moderate_kdf_limits() {
    return {crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE};
}

KdfLimits smallest_kdf_limits() {
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

Result<std::optional<OfficeKeyFile>> read_office_key_file(const fs::path& path) {
    using Read = Result<std::optional<OfficeKeyFile>>;
    std::error_code ec;
    if (!fs::exists(path, ec) && !ec) return std::optional<OfficeKeyFile>();
    const auto text = read_file(path);
    if (!text) return Read::failure(text.error(), text.code());
    auto parsed = parse_office_key_file(*text);
    if (!parsed) return Read::failure(parsed.error());
    return std::optional<OfficeKeyFile>(std::move(*parsed));
}

Result<void> save_office_key_file(const fs::path& path, const OfficeKeyFile& file) {
    return write_file_atomic(path, format_office_key_file(file));
}

std::optional<NewOfficeKey> create_office_key(std::string_view passphrase, KdfLimits limits) {
    if (!sodium_ready()) return std::nullopt;
    OfficeKeyFile file;
    file.salt.assign(crypto_pwhash_SALTBYTES, '\0');
    // The salt is new at each call, so the same passphrase gives a different key each time; only
    // the returned file leads back to this one.
    randombytes_buf(file.salt.data(), file.salt.size());
    file.opslimit = limits.opslimit;
    file.memlimit = limits.memlimit;
    auto key = derive(passphrase, file.salt, file.opslimit, file.memlimit);
    if (!key) return std::nullopt;
    file.check = check_of(key->bytes());
    return NewOfficeKey{std::move(file), std::move(*key)};
}

std::optional<SecretBytes> derive_office_key(std::string_view passphrase, const OfficeKeyFile& file) {
    auto key = derive(passphrase, file.salt, file.opslimit, file.memlimit);
    if (!key) return std::nullopt;
    const std::string check = check_of(key->bytes());
    // The lengths are compared first because sodium_memcmp reads check.size() bytes from both
    // sides. It takes the same time wherever the bytes differ. A wrong passphrase and a failed
    // derivation both give nothing.
    if (check.size() != file.check.size() ||
        sodium_memcmp(check.data(), file.check.data(), check.size()) != 0)
        return std::nullopt;
    return key;
}

Result<void> remember_office_key(const std::string& id, const SecretBytes& key) {
    // The key is raw bytes, zeros included, so it becomes base64 before it is protected as text.
    const auto sealed = platform::protect_text(platform::base64_encode(key.bytes()));
    if (!sealed)
        return Result<void>::failure("το κλειδί του γραφείου δεν προστατεύτηκε σε αυτόν τον υπολογιστή");
    // The store is read again and one member set, so that keys under other ids stay in the file.
    OrderedJson store = read_local_store();
    store[id] = *sealed;
    std::error_code ec;
    // An error is not looked at here: if the folder is still missing, the write below fails and
    // reports it.
    fs::create_directories(local_store().parent_path(), ec);
    if (auto saved = write_file_atomic(local_store(), dump_ordered_json(store)); !saved) return saved;
    std::lock_guard guard(cache_mutex());
    // Cached only once the write has succeeded, so a failed save does not look remembered for the
    // rest of the run.
    cache()[cache_key(id)] = key;
    return {};
}

std::optional<SecretBytes> recalled_office_key(const std::string& id) {
    {
        // The lock ends with this block, before the store is read and the key unprotected. It also
        // has to, because the mutex is not recursive and is locked again below. Two threads that
        // both miss simply load the key twice.
        std::lock_guard guard(cache_mutex());
        if (auto found = cache().find(cache_key(id)); found != cache().end()) return found->second;
    }
    const OrderedJson store = read_local_store();
    const auto it = store.find(id);
    // A miss is not cached, so a key remembered later, even by another process, is found at the
    // next call.
    if (it == store.end() || !it->is_string()) return std::nullopt;
    const auto opened = platform::unprotect_text(it->get<std::string>());
    if (!opened) return std::nullopt;
    auto bytes = platform::base64_decode(*opened);
    // The secretbox calls read KEY_BYTES through a bare pointer, so a key of another length must
    // not get further.
    if (!bytes || bytes->size() != KEY_BYTES) return std::nullopt;
    SecretBytes key(std::move(*bytes));
    std::lock_guard guard(cache_mutex());
    cache()[cache_key(id)] = key;
    return key;
}

std::string seal_with_office_key(std::string_view plain, const std::string& id, const SecretBytes& key) {
    (void)sodium_ready();
    // The box is nonce, authentication tag and encrypted text in one run of bytes: 24 + 16 + 10 =
    // 50 for a text of 10 bytes. The id stays outside, readable without the key, and must hold no
    // colon, since office_box_id ends it at the first one.
    std::string box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(box.data());
    // A nonce must not repeat under one key, so each box draws its own; sealing the same text
    // twice gives different boxes.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                          reinterpret_cast<const unsigned char*>(key.bytes().data()));
    return std::string(OFFICE_BOX_PREFIX) + id + ":" + platform::base64_encode(box);
}

// Looks at the form alone and needs no key: the prefix followed by "ab:xyz" gives "ab", while the
// prefix followed by ":xyz" gives nothing.
std::optional<std::string> office_box_id(std::string_view text) {
    if (!text.starts_with(OFFICE_BOX_PREFIX)) return std::nullopt;
    text.remove_prefix(OFFICE_BOX_PREFIX.size());
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    return std::string(text.substr(0, colon));
}

std::optional<std::string> open_office_box(std::string_view text) {
    const auto id = office_box_id(text);
    if (!id || !sodium_ready()) return std::nullopt;
    // The extra 1 steps over the colon after the id.
    const auto box = platform::base64_decode(text.substr(OFFICE_BOX_PREFIX.size() + id->size() + 1));
    // Without this test the subtraction that sizes the plain text would wrap around. A box of
    // exactly 40 bytes passes and holds an empty text.
    if (!box || box->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;
    const auto key = recalled_office_key(*id);
    if (!key) return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(box->data());
    std::string plain(box->size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    // The tag is verified along with the decryption, so a changed byte or a different key gives
    // nothing instead of garbled text.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   box->size() - crypto_secretbox_NONCEBYTES, nonce,
                                   reinterpret_cast<const unsigned char*>(key->bytes().data())) != 0)
        return std::nullopt;
    return plain;
}

}  // namespace kivotos::office
