#pragma once
// One opening of the tab browser sheet: a fresh identity each time, so no opening reuses an earlier
// browser, and the page to start on (the recommended tab's), none for a plain search of the song.

#include <optional>

#include <QUrl>

#include "core/Uuid.h"

namespace harmolade {

struct TabBrowserStart {
    Uuid id = Uuid::random();
    std::optional<QUrl> url;

    bool operator==(const TabBrowserStart&) const = default;
};

}  // namespace harmolade
