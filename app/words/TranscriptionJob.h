#pragma once
// The transcription of one song's vocals stem into its words.json, as the words store runs it: either
// afresh (a pass with swear words masked and, when the user wants them shown and the pass masked some,
// a second pass without masking whose words fill the masked ones), or, for an automatic entry whose
// record still hides swear words, only the unmasked pass that completes that record.
//
// The passes run on the thread pool; every other step runs on the main thread, in the store's context,
// so a job whose store is gone does nothing more. Every fresh result and every failure is reported as
// "words_written_down"; failures are logged. The job ends by handing the store back its turn.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <QFuture>

#include "core/Date.h"
#include "core/Result.h"
#include "core/Uuid.h"
#include "core/words/SongWords.h"

namespace harmolade {

class SongWordsStore;

class TranscriptionJob : public std::enable_shared_from_this<TranscriptionJob> {
public:
    struct Inputs {
        Uuid song;
        std::filesystem::path vocals;     // the song's "vocals" stem
        std::filesystem::path wordsFile;  // words.json in the song's folder
        std::optional<std::string> locale;  // chosen by the user; none for an automatic entry
        std::optional<SongWords> existing;  // the song's record, handed over only without a locale
    };

    // Starts the job; the store already marked the song as running.
    static void start(SongWordsStore& store, Inputs inputs);

    // "masked": the number of words whose text holds "**".
    static std::int64_t maskedCount(const SongWords& words);

private:
    TranscriptionJob(SongWordsStore& store, Inputs inputs);

    void run();
    void complete();
    void transcribeAfresh();
    // One pass on the thread pool; `then` runs on the main thread unless the store went away.
    QFuture<Result<SongWords>> pass(const std::string& locale, bool masked) const;
    void unmaskedPassAfter(SongWords masked, const std::string& locale);
    void finishAfresh(const SongWords& result);

    // The song's words were removed while the job ran: its result is not wanted.
    bool isUnwanted() const;
    void fail(const Error& error);
    void drop();
    void end();

    SongWordsStore& store_;
    Inputs inputs_;
    Date started_;
};

}  // namespace harmolade
