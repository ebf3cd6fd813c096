#include "shared/finding/SongFinder.h"

#include <utility>

#include <QCoreApplication>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <QThreadPool>

namespace harmolade {

// One search: how it is stopped, and its end once every provider answered.
struct SongFinder::Run {
    std::stop_source stop;
    QPromise<void> finished;
    std::size_t waiting = 0;  // providers yet to answer; main thread only
};

// Brings one provider's answer back to the main thread, exactly once. The finder may be gone by
// then; the search still counts the answer, so its future finishes.
class SongFinder::Delivery {
public:
    Delivery(QPointer<SongFinder> finder, std::shared_ptr<Run> run, QString sectionID)
        : finder_(std::move(finder)), run_(std::move(run)), sectionID_(std::move(sectionID)) {}

    // Nothing when the provider's search broke off without an answer (or threw).
    void operator()(std::optional<SearchAnswer> answer) const {
        // The application object lives on the main thread, where the finder lives too.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [finder = finder_, run = run_, id = sectionID_, answer = std::move(answer)] {
                if (finder) finder->answer(*run, id, answer);
                if (--run->waiting == 0) run->finished.finish();
            },
            Qt::QueuedConnection);
    }

private:
    QPointer<SongFinder> finder_;
    std::shared_ptr<Run> run_;
    QString sectionID_;
};

namespace {

std::optional<SearchAnswer> answerOf(const QFuture<SearchAnswer>& future) {
    try {
        if (future.resultCount() > 0) return future.result();
    } catch (...) {  // NOLINT(bugprone-empty-catch): a provider that threw answered nothing
    }
    return std::nullopt;
}

}  // namespace

const std::vector<FoundSong>& SongFinder::Section::hits() const {
    static const std::vector<FoundSong> none;
    if (const Done* done = std::get_if<Done>(&state)) return *done;
    return none;
}

QString SongFinder::unfinishedText() { return QStringLiteral("The search didn't finish."); }

SongFinder::SongFinder(QThreadPool& pool, QObject* parent) : QObject(parent), pool_(pool) {}

SongFinder::~SongFinder() { cancel(); }

bool SongFinder::isSearching() const {
    for (const Section& section : sections_)
        if (section.isSearching()) return true;
    return false;
}

bool SongFinder::nothingFound() const {
    if (query_.isEmpty() || sections_.empty()) return false;
    for (const Section& section : sections_) {
        if (section.isSearching()) return false;
        for (const FoundSong& hit : section.hits())
            if (!hit.isUnavailable()) return false;
    }
    return true;
}

QFuture<void> SongFinder::search(const QString& text, const SongSearchProviders& providers) {
    Q_ASSERT(QThread::currentThread() == thread());
    cancel();

    // QString::trimmed() takes the Unicode white space and line breaks.
    const QString trimmed = text.trimmed();
    query_ = trimmed;
    emit queryChanged();

    auto run = std::make_shared<Run>();
    run->finished.start();
    QFuture<void> finished = run->finished.future();

    std::vector<Section> sections;
    if (!trimmed.isEmpty()) {
        sections.reserve(providers.size());
        for (const auto& provider : providers)
            sections.push_back(Section{provider->id(), provider->name(), provider->symbol(), Section::Searching{}});
    }
    setSections(std::move(sections));
    if (sections_.empty()) {
        run->finished.finish();
        return finished;
    }

    current_ = run;
    run->waiting = sections_.size();
    const std::stop_token stop = run->stop.get_token();
    for (std::size_t i = 0; i < providers.size(); ++i) {
        Delivery deliver(QPointer<SongFinder>(this), run, sections_[i].id);
        pool_.start([provider = providers[i], trimmed, stop, deliver] {
            QFuture<SearchAnswer> found;
            try {
                found = provider->find(trimmed, stop);
            } catch (...) {
                deliver(std::nullopt);
                return;
            }
            // A future that ends cancelled skips `then` and reaches `onCanceled`; any other reaches
            // `then`, even with an exception in it. So exactly one of the two delivers.
            found.then(QtFuture::Launch::Sync, [deliver](const QFuture<SearchAnswer>& done) { deliver(answerOf(done)); })
                .onCanceled([deliver] { deliver(std::nullopt); });
        });
    }
    return finished;
}

void SongFinder::cancel() {
    if (!current_) return;
    current_->stop.request_stop();
    current_.reset();
}

void SongFinder::setSections(std::vector<Section> sections) {
    sections_ = std::move(sections);
    emit sectionsChanged();
}

void SongFinder::answer(const Run& run, const QString& sectionID, const std::optional<SearchAnswer>& answer) {
    // Answers of a cancelled or replaced search are dropped without a trace.
    if (current_.get() != &run || run.stop.stop_requested()) return;
    for (Section& section : sections_) {
        if (section.id != sectionID) continue;
        if (!answer)
            section.state = Section::Failed{unfinishedText()};
        else if (const auto* hits = std::get_if<std::vector<FoundSong>>(&*answer))
            section.state = *hits;
        else
            section.state = std::get<SearchFailure>(*answer);
        emit sectionsChanged();
        return;
    }
    // No section with that id: dropped.
}

}  // namespace harmolade
