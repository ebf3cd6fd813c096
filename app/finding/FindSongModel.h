#pragma once
// The state and rules of the find-a-song sheet: the search field and its debounced search over every
// source, the result sections as rows, the keyboard selection, the "Buy it" offers, and adding what
// the user picks (opening a library song, importing a file, downloading a server track, replacing the
// recording of a song, making a video song). The QML sheet only lays this out. Main thread.
//
// An add holds its own state and the shared services, never the model itself: closing the sheet
// (destroying the model) does not stop it, the caller still hears of the picked song, and a failure
// after that is not shown.

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include <QFuture>
#include <QLocale>
#include <QObject>
#include <QString>

#include "app/finding/FindSongRows.h"
#include "app/finding/FindSongServices.h"
#include "app/shell/DebounceTimer.h"
#include "shared/finding/SongFinder.h"

namespace harmolade {

class Scheduler;

class FindSongModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool replacing READ replacing CONSTANT)
    Q_PROPERTY(QString hint READ hint NOTIFY accountsChanged)
    Q_PROPERTY(bool showsConnectButton READ showsConnectButton NOTIFY accountsChanged)
    Q_PROPERTY(QString typedVideoID READ typedVideoIDText NOTIFY queryChanged)
    // "video", "results" or "hint".
    Q_PROPERTY(QString showing READ showing NOTIFY queryChanged)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY sectionsChanged)
    Q_PROPERTY(QString chosen READ chosenText NOTIFY chosenChanged)
    Q_PROPERTY(QString adding READ addingText NOTIFY addingChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
    Q_PROPERTY(bool fieldFocused READ fieldFocused WRITE setFieldFocused NOTIFY fieldFocusedChanged)
    Q_PROPERTY(QObject* rows READ rowsObject CONSTANT)

public:
    // Resolves a hit to its recording on disk, inside the add's working folder when it downloads.
    struct Fetched {
        std::filesystem::path file;
        std::optional<QString> title;
        std::optional<QString> artist;
    };
    // `progress` may be called from any thread.
    using Fetch = std::function<QFuture<Result<Fetched>>(const std::filesystem::path& folder,
                                                        FileDownloader::Progress progress)>;

    static constexpr std::chrono::milliseconds typingPause{300};
    static constexpr std::chrono::milliseconds pickerDelay{400};

    struct Setup {
        std::optional<Song> upgrading;          // the song whose recording a pick replaces
        std::optional<QString> initialQuery;
        std::function<void(const Uuid&)> onPicked;  // the song opened or added
        std::function<void()> dismiss;              // closes the sheet
        QLocale locale = QLocale::system();
    };

    FindSongModel(std::shared_ptr<FindSongServices> services, Scheduler& scheduler, Setup setup,
                  QObject* parent = nullptr);
    ~FindSongModel() override;

    // The sheet appeared: fills the field, focuses it and starts the first search.
    Q_INVOKABLE void open();

    const QString& query() const { return query_; }
    void setQuery(const QString& query);
    QString title() const;
    bool replacing() const { return setup_.upgrading.has_value(); }
    QString hint() const;
    bool showsConnectButton() const;
    std::optional<QString> typedVideoID() const;
    QString showing() const;
    bool isSearching() const { return finder_.isSearching(); }
    const std::optional<QString>& chosen() const { return chosen_; }
    const std::optional<QString>& adding() const { return adding_; }
    double progress() const { return progress_; }
    const std::optional<QString>& error() const { return error_; }
    const std::optional<BuyOptions::Offer>& iTunesOffer() const { return iTunesOffer_; }
    bool fieldFocused() const { return fieldFocused_; }
    void setFieldFocused(bool focused);
    FindSongRows& rows() { return rows_; }
    const SongFinder& finder() const { return finder_; }

    // The sources of one search, in section order.
    SongSearchProviders providers() const;
    // The hits that selection and Return work on, with their sections' positions.
    struct Selectable {
        const FoundSong* hit;
        const SongFinder::Section* section;
    };
    std::vector<Selectable> selectableHits() const;

    // The choice after one key step over `ids`: from nothing (or a gone choice) down takes the first
    // and up the last; both ends hold. Nothing when there is nothing to choose.
    static std::optional<QString> nextSelection(const std::vector<QString>& ids, const std::optional<QString>& chosen,
                                                int step);

    // Return in the search field.
    Q_INVOKABLE void submit();
    // +1 (down) or -1 (up).
    Q_INVOKABLE void moveSelection(int step);
    // "Import it": closes the sheet, then asks the library window for its file picker.
    Q_INVOKABLE void importAudioFile();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void clearError();
    // A click on a row of the result list.
    Q_INVOKABLE void activateRow(int row);
    // The video-link row.
    Q_INVOKABLE void addTypedVideo();

    void pick(const FoundSong& hit, const SongFinder::Section& section);
    void add(const FoundSong& hit, const QString& source, Fetch fetch);
    void setProgress(double fraction);
    void addVideo(const QString& videoID);

signals:
    void queryChanged();
    void accountsChanged();
    void sectionsChanged();
    void chosenChanged();
    void addingChanged();
    void progressChanged();
    void errorChanged();
    void fieldFocusedChanged();
    // The sheet should close (also told through the setup's dismiss).
    void dismissRequested();

private:
    struct AddRun;

    QString chosenText() const { return chosen_.value_or(QString()); }
    QString addingText() const { return adding_.value_or(QString()); }
    QString errorText() const { return error_.value_or(QString()); }
    QString typedVideoIDText() const { return typedVideoID().value_or(QString()); }
    QObject* rowsObject() { return &rows_; }

    void restartSearch();
    void sectionsUpdated();
    void updatePurchaseHint();
    void followSelection();
    void setChosen(std::optional<QString> chosen);
    void setAdding(std::optional<QString> adding);
    void setError(std::optional<QString> error);
    void setITunesOffer(std::optional<BuyOptions::Offer> offer);
    void rebuildRows();
    // Closes the sheet when it is still there.
    static void close(FindSongModel* model, const std::function<void()>& dismiss);
    static void finishAdd(const std::shared_ptr<AddRun>& run, std::optional<Error> failure);

    std::shared_ptr<FindSongServices> services_;
    Scheduler& scheduler_;
    Setup setup_;
    SongFinder finder_;
    FindSongRows rows_;
    DebounceTimer searchWait_;

    QString query_;
    std::optional<QString> chosen_;
    std::optional<QString> adding_;
    double progress_ = 0;
    std::optional<QString> error_;
    std::optional<BuyOptions::Offer> iTunesOffer_;
    bool fieldFocused_ = false;

    bool nothingFound_ = false;
    std::stop_source offerStop_;
    quint64 offerGeneration_ = 0;
};

}  // namespace harmolade
