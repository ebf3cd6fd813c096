#include "app/sync/LibrarySyncRowModel.h"

#include <QStringList>

#include "app/sync/LibrarySync.h"

namespace harmolade {

namespace {

// Devices are counted under their platform label ("Mac", "iPhone"); the banner names them in the
// desktop's own words, as the library's incoming rows do ("From your computer").
QString shownDeviceName(const QString& label) {
    if (label == QLatin1String("Mac")) return QStringLiteral("computer");
    if (label == QLatin1String("iPhone")) return QStringLiteral("phone");
    return label;
}

}  // namespace

LibrarySyncRowModel::LibrarySyncRowModel(LibrarySync& sync, QObject* parent) : QObject(parent), sync_(sync) {
    connect(&sync_, &LibrarySync::arrivingChanged, this, &LibrarySyncRowModel::changed);
    connect(&sync_, &LibrarySync::arrivedChanged, this, &LibrarySyncRowModel::changed);
    connect(&sync_, &LibrarySync::refusedFromChanged, this, &LibrarySyncRowModel::changed);
}

QString LibrarySyncRowModel::shows() const {
    if (sync_.arriving()) return QStringLiteral("arriving");
    if (!sync_.arrived().isEmpty() || !sync_.refusedFrom().isEmpty()) return QStringLiteral("arrived");
    return {};
}

QString LibrarySyncRowModel::arrivingText() const {
    const auto arriving = sync_.arriving();
    if (!arriving) return {};
    return QStringLiteral("From your %1: %2").arg(shownDeviceName(arriving->from), arriving->title);
}

double LibrarySyncRowModel::fraction() const {
    const auto arriving = sync_.arriving();
    return arriving ? arriving->fraction : 0;
}

QString LibrarySyncRowModel::arrivedText() const {
    if (sync_.arriving()) return {};
    return arrivedText(sync_.arrived(), sync_.refusedFrom());
}

void LibrarySyncRowModel::close() {
    sync_.setArrived({});
    sync_.setRefusedFrom({});
}

QString LibrarySyncRowModel::arrivedText(const QVariantMap& arrived, const QStringList& refusedFrom) {
    QStringList lines;
    // QVariantMap keeps its keys in plain (code unit) order: "Mac" before "iPhone".
    for (auto it = arrived.cbegin(); it != arrived.cend(); ++it) {
        const int count = it.value().toInt();
        // One pass over the pattern: a device name holding "%2" stays as it is.
        lines << QStringLiteral("From your %1: %2 new song%3")
                     .arg(shownDeviceName(it.key()), QString::number(count), count == 1 ? QString() : QStringLiteral("s"));
    }
    QStringList labels = refusedFrom;
    labels.sort(Qt::CaseSensitive);
    for (const QString& label : labels)
        lines << QStringLiteral("From your %1: a song couldn't be taken").arg(shownDeviceName(label));
    return lines.join(QLatin1Char('\n'));
}

}  // namespace harmolade
