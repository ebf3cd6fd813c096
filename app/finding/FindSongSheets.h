#pragma once
// Makes the model of each find-a-song sheet the window opens, and tells the window which song was
// opened or added. Lives as long as the application, so an add that outlives its sheet still reports.

#include <functional>
#include <memory>

#include <QObject>
#include <QString>

#include "app/finding/FindSongModel.h"

namespace harmolade {

class FindSongSheets final : public QObject {
    Q_OBJECT

public:
    FindSongSheets(std::shared_ptr<FindSongServices> services, Scheduler& scheduler, QObject* parent = nullptr);

    // A sheet's model, owned by `owner` (the sheet). `upgradingSongID`: the song whose recording a
    // pick replaces, empty for a new song; `initialQuery`: empty for none.
    Q_INVOKABLE QObject* make(QObject* owner, const QString& upgradingSongID = {}, const QString& initialQuery = {}) {
        return makeModel(owner, upgradingSongID, initialQuery);
    }
    FindSongModel* makeModel(QObject* owner, const QString& upgradingSongID = {},
                                               const QString& initialQuery = {});

    // For callers that want the picked song itself: an onPicked that looks the id up in the library
    // and hands over the song; an id the library does not have is ignored.
    static std::function<void(const Uuid&)> songPicked(std::shared_ptr<FindSongServices> services,
                                                       std::function<void(const Song&)> onAdded);

signals:
    // The song the user opened or added, by its upper-case id.
    void picked(const QString& songID);

private:
    std::shared_ptr<FindSongServices> services_;
    Scheduler& scheduler_;
};

}  // namespace harmolade
