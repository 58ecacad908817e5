#pragma once

#include <string>

namespace server {

// Operators' passwords are kept only as salted, slow hashes (libsodium's
// crypto_pwhash_str); nothing turns one back into the password.
class Passwords
{
public:
    static std::string hash(const std::string &password);
    static bool verify(const std::string &storedHash, const std::string &password);
    static std::string randomPassword();
};

} // namespace server
