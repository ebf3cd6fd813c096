/*
 * Checks that generate_secret_key gives differing 32-byte keys, and that it throws when its
 * entropy source fails.
 */
#include <cerrno>
#include <stdexcept>

#include <gtest/gtest.h>

#include "sync-engine/SecretKey.h"

using namespace harmolade::engine;

TEST(SecretKey, IsThirtyTwoFreshBytes) {
    const SecretKey first = generate_secret_key();
    const SecretKey second = generate_secret_key();
    static_assert(sizeof first == 32);
    EXPECT_NE(first, second);
    EXPECT_NE(first, SecretKey{});
}

TEST(SecretKey, AFailingEntropySourceIsAnInternalFailureNotAShortKey) {
    // Fails as a system call does, with -1 and errno set. The expected text is made from that
    // errno; ENOSYS is 38 on Linux.
    const EntropySource failing = [](void*, std::size_t) {
        errno = ENOSYS;
        return -1;
    };
    try {
        (void)generate_secret_key(failing);
        FAIL() << "a key was returned";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "the system's randomness: Function not implemented (os error 38)");
    }
}
