/*
 * Seals and opens stored passwords with libsodium secretbox under a per-user key kept in a file.
 * loadKey reads that file or creates it on first use and caches the key per path under a mutex;
 * sealPassword and unsealPassword both go through it, so the first call in a process may create
 * directories and the key file. A sealed value is the prefix followed by base64 of the nonce, the
 * MAC and the ciphertext.
 */
#include "core/password_seal.h"

#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

namespace quillmoor::core {

namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

std::mutex keyMutex;
std::string cachedKeyPath;
std::optional<Key> cachedKey;

bool readKey(const std::string& path, Key& key) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ssize_t got = ::read(fd, key.data(), key.size());
    ::close(fd);
    // A short read counts as failure, so a truncated key file is never used as a key.
    return got == static_cast<ssize_t>(key.size());
}

bool makeDirectories(const std::string& path) {
    // Searching starts at index 1 so the leading slash makes no empty prefix; each parent is made
    // with mode 0700 and an existing one is accepted: "/h/.config/quillmoor/password.key" makes
    // "/h", "/h/.config" and "/h/.config/quillmoor", never the key name itself.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        std::string prefix = path.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

// Writes a fresh key beside the final name and links it into place, so that two processes
// starting at once agree on one key and nobody ever reads a half-written file.
bool createKey(const std::string& path, Key& key) {
    if (!makeDirectories(path)) {
        return false;
    }
    std::string temp = path + ".XXXXXX";
    // mkostemp replaces the six X with a unique name and opens it, so concurrent creators never
    // share a temporary file.
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    Key fresh;
    randombytes_buf(fresh.data(), fresh.size());
    bool ok = ::fchmod(fd, 0600) == 0 &&
              ::write(fd, fresh.data(), fresh.size()) == static_cast<ssize_t>(fresh.size()) &&
              ::fsync(fd) == 0;
    ::close(fd);
    if (ok) {
        // link fails when the final name already exists, which leaves the key already there
        // untouched.
        ok = ::link(temp.c_str(), path.c_str()) == 0;
    }
    ::unlink(temp.c_str());
    // The fresh key is wiped from memory; the key returned is always the one read back from the
    // file in place.
    sodium_memzero(fresh.data(), fresh.size());
    // Whoever linked first, the file now in place is the key.
    return readKey(path, key);
}

std::optional<Key> loadKey() {
    // A function-local static runs sodium_init once, even when several threads reach it at first
    // use.
    static const bool ready = sodium_init() >= 0;
    if (!ready) {
        return std::nullopt;
    }
    const std::string path = passwordKeyPath();
    if (path.front() != '/') {
        return std::nullopt;  // no home: a key in a relative place would travel with the file
    }
    std::lock_guard lock(keyMutex);
    // The cache is keyed by path, so a changed XDG_CONFIG_HOME or HOME loads or creates the key at
    // the new place; the lock is held through reading and creating, so threads of one process
    // never both create a key.
    if (cachedKey && cachedKeyPath == path) {
        return cachedKey;
    }
    Key key;
    if (!readKey(path, key) && !createKey(path, key)) {
        return std::nullopt;
    }
    cachedKeyPath = path;
    cachedKey = key;
    return key;
}

}  // namespace

std::string passwordKeyPath() {
    std::string base;
    // XDG_CONFIG_HOME is used only when absolute and HOME only when non-empty; otherwise the
    // password database entry of the real user id gives the base.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + "/.config";
    } else if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir) {
        base = std::string(user->pw_dir) + "/.config";
    }
    return base + "/quillmoor/password.key";
}

std::string sealPassword(std::string_view plain) {
    if (plain.empty()) {
        return {};
    }
    std::optional<Key> key = loadKey();
    if (!key) {
        return {};
    }
    // Layout: the nonce, then the MAC and ciphertext that crypto_secretbox_easy writes together;
    // an 8-byte password makes 24 + 16 + 8 = 48 bytes.
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                   plain.size());
    unsigned char* nonce = box.data();
    // A fresh random nonce per call makes the same password seal to different text each time.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                          key->data());
    // The encoded length counts a terminating NUL: 48 bytes give 64 base64 characters plus one,
    // and the resize below trims the string back to the 64.
    std::string text(sodium_base64_ENCODED_LEN(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), box.data(), box.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(std::char_traits<char>::length(text.c_str()));
    return std::string(kSealPrefix) + text;
}

std::string unsealPassword(std::string_view stored) {
    if (!stored.starts_with(kSealPrefix)) {
        return std::string(stored);
    }
    std::string_view text = stored.substr(kSealPrefix.size());
    // Base64 decodes to fewer bytes than its text, so the text length bounds the box; with no
    // characters to ignore, any character outside the alphabet makes decoding fail.
    std::vector<unsigned char> box(text.size());
    std::size_t boxLength = 0;
    std::optional<Key> key = loadKey();
    if (!key ||
        sodium_base642bin(box.data(), box.size(), text.data(), text.size(), nullptr, &boxLength,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        boxLength < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
        return {};
    }
    // The plain text is what remains after nonce and MAC: 48 decoded bytes give 8.
    std::string plain(boxLength - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    // Opening checks the MAC before writing anything usable, so a wrong key or altered text gives
    // an empty result rather than wrong text.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   box.data() + crypto_secretbox_NONCEBYTES,
                                   boxLength - crypto_secretbox_NONCEBYTES, box.data(),
                                   key->data()) != 0) {
        return {};
    }
    return plain;
}

}  // namespace quillmoor::core
