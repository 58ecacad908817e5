/*
 * Hashes and checks passwords with libsodium and generates random ones. Each function first makes
 * sure the library is initialised; hashing and checking then hold one of four shared slots while
 * they compute.
 */
#include "Passwords.h"

#include "MethodError.h"

#include <sodium.h>

#include <mutex>
#include <semaphore>

namespace server {

namespace {
void ensureSodium()
{
    static std::once_flag once;
    // If the initialisation throws, the flag stays unset and the next call tries again.
    std::call_once(once, [] {
        if (sodium_init() < 0)
            throw MethodError("密码模块初始化失败！");
    });
}
// Each hash or check takes 64 MB for a moment: a few at once, so that a flood
// of log-ins for many operators cannot take the machine's memory.
std::counting_semaphore<> &hashSlots()
{
    static std::counting_semaphore<> slots(4);
    return slots;
}

// Frees the slot on every way out, including a throw; a fifth caller waits in the constructor.
struct HashSlot
{
    HashSlot() { hashSlots().acquire(); }
    ~HashSlot() { hashSlots().release(); }
    HashSlot(const HashSlot &) = delete;
    HashSlot &operator=(const HashSlot &) = delete;
};
} // namespace

std::string Passwords::hash(const std::string &password)
{
    ensureSodium();
    char out[crypto_pwhash_STRBYTES];
    HashSlot slot;
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw MethodError("密码处理失败！");
    return out;
}

bool Passwords::verify(const std::string &storedHash, const std::string &password)
{
    ensureSodium();
    // An account without a stored hash matches no password, not even an empty one.
    if (storedHash.empty())
        return false;
    HashSlot slot;
    return crypto_pwhash_str_verify(storedHash.c_str(), password.data(), password.size()) == 0;
}

std::string Passwords::randomPassword()
{
    ensureSodium();
    static const char alphabet[] = "abcdefghjkmnpqrstuvwxyz23456789";
    std::string out;
    // The -1 leaves out the terminating NUL, giving 31 characters, drawn without the bias of a
    // plain remainder.
    for (int i = 0; i < 12; ++i)
        out += alphabet[randombytes_uniform(sizeof(alphabet) - 1)];
    return out;
}

} // namespace server
