#include "app/preparation/ArrivingTab.h"

#include <cmath>
#include <system_error>

#include <QTimeZone>

namespace harmolade {

namespace {

qint64 milliseconds(Date date) { return std::llround(date.unixTime() * 1000.0); }

}  // namespace

void ArrivingTab::expect(Settings& settings, const Uuid& songID, Date now) {
    settings.setValue(pendingTabSong, QString::fromStdString(songID.toString()));
    settings.setValue(pendingTabStarted, QDateTime::fromMSecsSinceEpoch(milliseconds(now), QTimeZone::utc()));
}

std::optional<Uuid> ArrivingTab::expectedSongID(const Settings& settings, Date now) {
    const auto text = settings.stored(pendingTabSong);
    if (!text) return std::nullopt;
    const auto id = Uuid::parse(text->toStdString());
    if (!id) return std::nullopt;
    const auto started = settings.stored(pendingTabStarted);
    if (!started) return std::nullopt;
    // In whole milliseconds, so that exactly 30 minutes is exactly the limit. A start in the future
    // gives a negative age, which still counts.
    const qint64 age = milliseconds(now) - started->toMSecsSinceEpoch();
    if (age >= kExpectationMilliseconds) return std::nullopt;
    return id;
}

void ArrivingTab::forgetExpectation(Settings& settings) {
    settings.remove(pendingTabSong);
    settings.remove(pendingTabStarted);
}

void ArrivingTab::deleteFile() const {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

}  // namespace harmolade
