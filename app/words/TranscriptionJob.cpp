#include "app/words/TranscriptionJob.h"

#include <utility>

#include <QtConcurrent/QtConcurrent>

#include "app/account/Analytics.h"
#include "app/shell/LongWork.h"
#include "app/shell/Scheduler.h"
#include "app/shell/Settings.h"
#include "app/shell/SongLibrary.h"
#include "app/words/SongWordsStore.h"
#include "app/words/WordsLog.h"
#include "app/words/WordsSettings.h"
#include "core/WholeFile.h"
#include "shared/Song.h"

namespace harmolade {

namespace {

Result<void> writeWords(const std::filesystem::path& file, const SongWords& words) {
    auto encoded = encodeSongWords(words);
    if (!encoded) return encoded.error();
    return writeFileAtomically(file, *encoded);
}

}  // namespace

TranscriptionJob::TranscriptionJob(SongWordsStore& store, Inputs inputs) : store_(store), inputs_(std::move(inputs)) {}

void TranscriptionJob::start(SongWordsStore& store, Inputs inputs) {
    std::shared_ptr<TranscriptionJob> job(new TranscriptionJob(store, std::move(inputs)));
    // Its own turn of the event loop, after the store has finished starting it.
    QMetaObject::invokeMethod(&store, [job] { job->run(); }, Qt::QueuedConnection);
}

std::int64_t TranscriptionJob::maskedCount(const SongWords& words) {
    return std::count_if(words.words.begin(), words.words.end(),
                         [](const SongWords::Word& word) { return word.text.find("**") != std::string::npos; });
}

void TranscriptionJob::run() {
    started_ = store_.scheduler_.now();
    if (inputs_.existing && inputs_.existing->hasHiddenSwearWords()) {
        complete();
    } else {
        transcribeAfresh();
    }
}

QFuture<Result<SongWords>> TranscriptionJob::pass(const std::string& locale, bool masked) const {
    return QtConcurrent::run(&longWorkPool(), [speech = store_.speech_, vocals = inputs_.vocals, locale, masked,
                                               stop = store_.stopPasses_.get_token()] {
        return speech->transcribe(vocals, locale, masked, stop);
    });
}

// An existing record whose masked words lack their unmasked form gets them from one unmasked pass.
// Its word fixes stay, and nothing is reported.
void TranscriptionJob::complete() {
    pass(inputs_.existing->locale, false).then(&store_, [self = shared_from_this()](Result<SongWords> unmasked) {
        if (self->isUnwanted()) return self->drop();
        if (!unmasked) return self->fail(unmasked.error());
        SongWords merged = self->inputs_.existing->fillingExplicit(unmasked->words);
        if (auto written = writeWords(self->inputs_.wordsFile, merged); !written) return self->fail(written.error());
        SongWordsStore& store = self->store_;
        store.words_[self->inputs_.song] = std::move(merged);
        emit store.wordsChanged();
        store.status_.erase(self->inputs_.song);
        emit store.statusChanged();
        self->end();
    });
}

void TranscriptionJob::transcribeAfresh() {
    if (isUnwanted()) return drop();
    std::string locale;
    if (inputs_.locale) {
        locale = *inputs_.locale;
    } else {
        const auto languages = store_.languageTags();
        if (languages.empty()) return fail(SongWordsStore::Failure::language());
        locale = languages.front();
    }
    pass(locale, true).then(&store_, [self = shared_from_this(), locale](Result<SongWords> masked) {
        if (self->isUnwanted()) return self->drop();
        if (!masked) return self->fail(masked.error());
        // Read now: the user may have changed it during the first pass.
        if (self->store_.settings_.value(keys::wordsSwearWords) && masked->hasHiddenSwearWords()) {
            return self->unmaskedPassAfter(std::move(*masked), locale);
        }
        self->finishAfresh(*masked);
    });
}

void TranscriptionJob::unmaskedPassAfter(SongWords masked, const std::string& locale) {
    pass(locale, false).then(&store_, [self = shared_from_this(), masked = std::move(masked)](Result<SongWords> unmasked) {
        if (self->isUnwanted()) return self->drop();
        // The masked record alone is not written when the second pass fails.
        if (!unmasked) return self->fail(unmasked.error());
        self->finishAfresh(masked.fillingExplicit(unmasked->words));
    });
}

void TranscriptionJob::finishAfresh(const SongWords& result) {
    if (auto written = writeWords(inputs_.wordsFile, result); !written) return fail(written.error());
    // Fixes were made against the old words and would land on the wrong ones.
    SongLibrary& library = store_.library_;
    if (auto song = library.song(inputs_.song)) {
        song->wordFixes.reset();
        if (auto saved = library.save(*song); !saved)
            qCWarning(lcWords, "could not save the song after its transcription: %s", saved.error().message.c_str());
    }
    store_.words_[inputs_.song] = result;
    emit store_.wordsChanged();
    store_.analytics_.capture(
        AnalyticsEvent::wordsWrittenDown,
        {{"ok", true},
         {"words", static_cast<std::int64_t>(result.words.size())},
         {"language", result.locale},
         {"masked", maskedCount(result)},
         {"automatic", !inputs_.locale},
         {"seconds", store_.scheduler_.now().sinceReferenceDate - started_.sinceReferenceDate},
         {"environment", std::string("production")}});
    store_.status_.erase(inputs_.song);
    emit store_.statusChanged();
    end();
}

bool TranscriptionJob::isUnwanted() const {
    const auto song = store_.library_.song(inputs_.song);
    return song && song->wordsRemoved == true;
}

void TranscriptionJob::fail(const Error& error) {
    if (isUnwanted()) return drop();
    store_.status_[inputs_.song] = SongWordsStore::Status::failed;
    emit store_.statusChanged();
    qCCritical(lcWords, "transcription failed: %s", error.message.c_str());
    store_.analytics_.capture(AnalyticsEvent::wordsWrittenDown, {{"ok", false},
                                                                 {"automatic", !inputs_.locale},
                                                                 {"environment", std::string("production")}});
    end();
}

// Nothing of the job is kept: no file, record, status or event.
void TranscriptionJob::drop() {
    if (store_.status_.erase(inputs_.song) > 0) emit store_.statusChanged();
    end();
}

void TranscriptionJob::end() { store_.jobEnded(); }

}  // namespace harmolade
