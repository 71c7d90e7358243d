#pragma once

#include <string>
#include <string_view>

namespace quillmoor::core {

// Protected form of a stored server password: authenticated encryption under a per-user key
// that lives in the user's configuration directory (mode 0600, made on first use). The form
// is a fixed prefix and base64 text, so it never holds a comma or a line break.

inline constexpr std::string_view kSealPrefix = "{qm1}";

// The key file: $XDG_CONFIG_HOME/quillmoor/password.key, or ~/.config/quillmoor/password.key.
std::string passwordKeyPath();

// The protected form of the password. Empty for an empty password, and also when no key can
// be had: the clear text is never stored in its place.
std::string sealPassword(std::string_view plain);

// The plain password of a stored value. A value without the prefix is taken as a plain
// password; one with the prefix that cannot be opened (another user's key) gives "".
std::string unsealPassword(std::string_view stored);

}  // namespace quillmoor::core
