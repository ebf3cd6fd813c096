/*
 * Checks the text each kind of SyncError displays, and how an errno value is turned into one.
 */
#include <cerrno>

#include <gtest/gtest.h>

#include "sync-engine/SyncError.h"

using namespace harmolade::engine;

TEST(SyncError, DisplaysFailedAsItsMessageAndTheOthersAsTheirTexts) {
    EXPECT_EQ(SyncError::failed("the song arrived damaged").text(), "the song arrived damaged");
    EXPECT_EQ(SyncError::unreachable().text(), "that device can't be reached");
    EXPECT_EQ(SyncError::notAllowed().text(), "that device doesn't allow this one");
    EXPECT_EQ(SyncError::notFound().text(), "that device doesn't have this song");
}

TEST(SyncError, AnOsErrorCarriesTheSystemsTextAndNumber) {
    // An OS error has no kind of its own: it equals a failed one with the same text. On Linux
    // ENOENT is 2 and EISDIR is 21.
    EXPECT_EQ(SyncError::fromOsError(ENOENT), SyncError::failed("No such file or directory (os error 2)"));
    EXPECT_EQ(osErrorText(EISDIR), "Is a directory (os error 21)");
}
