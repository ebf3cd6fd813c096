#pragma once
// A named section marker of the tab, at the first time its bar is played.

#include <optional>

#include <QString>

#include "core/JsonCoding.h"

namespace harmolade {

struct TabSection {
    int bar = 0;  // 0-based; identifies the section
    QString name;
    double tabTime = 0;  // seconds

    bool operator==(const TabSection&) const = default;

    // {"bar", "name", "time"} of the page's section list; none when one is missing or of another kind.
    static std::optional<TabSection> fromPage(const json::Json& object);
};

}  // namespace harmolade
