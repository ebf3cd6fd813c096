#pragma once
// What the arrival banner at the top of the song list shows: while a song arrives from another device,
// which song from which device and how far it has come; afterwards how many new songs came from each
// device, and from which devices a song couldn't be taken, until the user closes it; otherwise
// nothing. Follows the library sync's `arriving`, `arrived` and `refusedFrom`. Main thread.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace harmolade {

class LibrarySync;

class LibrarySyncRowModel : public QObject {
    Q_OBJECT
    // "arriving", "arrived" or "" (nothing to show).
    Q_PROPERTY(QString shows READ shows NOTIFY changed)
    Q_PROPERTY(QString arrivingText READ arrivingText NOTIFY changed)
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)
    Q_PROPERTY(QString arrivedText READ arrivedText NOTIFY changed)
    Q_PROPERTY(QString closeSymbol READ closeSymbol CONSTANT)
    Q_PROPERTY(QString closeLabel READ closeLabel CONSTANT)

public:
    explicit LibrarySyncRowModel(LibrarySync& sync, QObject* parent = nullptr);

    QString shows() const;
    // "From your <device>: <title>" while a song arrives; empty otherwise.
    QString arrivingText() const;
    double fraction() const;
    // The counts as lines, then a line for each device a song couldn't be taken from; empty while a
    // song arrives (the progress takes the row then).
    QString arrivedText() const;
    QString closeSymbol() const { return QStringLiteral("xmark"); }
    QString closeLabel() const { return QStringLiteral("Close"); }

    // Forgets the counts and the refusals: the banner goes until the next song arrives or is refused.
    Q_INVOKABLE void close();

    // One line per device, sorted by label in plain text order: "From your computer: 3 new songs" for a Mac.
    // Then "From your computer: a song couldn't be taken" for each device in `refusedFrom`, in the same order.
    static QString arrivedText(const QVariantMap& arrived, const QStringList& refusedFrom = {});

signals:
    void changed();

private:
    LibrarySync& sync_;
};

}  // namespace harmolade
