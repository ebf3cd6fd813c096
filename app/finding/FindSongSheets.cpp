/*
 * Creates one model per sheet over the shared services and passes each picked song's id on as the
 * picked signal, in text form.
 */
#include "app/finding/FindSongSheets.h"

#include <QPointer>
#include <QQmlEngine>

namespace harmolade {

FindSongSheets::FindSongSheets(std::shared_ptr<FindSongServices> services, Scheduler& scheduler, QObject* parent)
    : QObject(parent), services_(std::move(services)), scheduler_(scheduler) {}

FindSongModel* FindSongSheets::makeModel(QObject* owner, const QString& upgradingSongID, const QString& initialQuery) {
    FindSongModel::Setup setup;
    // An id that does not parse or is not in the library leaves upgrading empty, so the sheet
    // works as one for a new song.
    if (const auto id = Uuid::parse(upgradingSongID.toStdString())) setup.upgrading = services_->song(*id);
    if (!initialQuery.isEmpty()) setup.initialQuery = initialQuery;
    // The callback can be held longer than this object lives; the QPointer then reads null and
    // nothing is emitted.
    setup.onPicked = [self = QPointer<FindSongSheets>(this)](const Uuid& id) {
        if (self) emit self->picked(QString::fromStdString(id.toString()));
    };
    auto* model = new FindSongModel(services_, scheduler_, std::move(setup), owner);
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);  // the sheet owns it
    return model;
}

std::function<void(const Uuid&)> FindSongSheets::songPicked(std::shared_ptr<FindSongServices> services,
                                                            std::function<void(const Song&)> onAdded) {
    // The lookup happens at pick time, so it sees the library as it is then.
    return [services = std::move(services), onAdded = std::move(onAdded)](const Uuid& id) {
        if (const auto song = services->song(id); song && onAdded) onAdded(*song);
    };
}

}  // namespace harmolade
