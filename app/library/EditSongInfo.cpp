/*
 * Carries a song's editable texts from the stored song into fields and back. fill copies the
 * opening song into fields_, the setters change them, and save fetches the song anew by id, lets
 * apply write the differences into that copy and hands it to the library. Until fill has run, the
 * title is blank, so save does nothing.
 */
#include "app/library/EditSongInfo.h"

#include "app/shell/Artwork.h"
#include "app/shell/SongLibrary.h"
#include "shared/BlankTrimming.h"

namespace harmolade {

namespace {

// An é typed as one code point equals an e followed by a combining accent, so that difference is
// no edit. The plain comparison comes first to spare equal texts the normalizing.
bool sameText(const QString& a, const QString& b) {
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

QString fromOptional(const std::optional<std::string>& text) {
    return text ? QString::fromStdString(*text) : QString();
}

// An optional field: the trimmed text, absent when nothing is left; "key" added when it changed.
void applyOptional(const QString& typed, std::optional<std::string>& stored, const char* key,
                   std::set<std::string>& edited) {
    const QString trimmed = trimmedBlanks(typed);
    // Blank text matches only an absent value: a stored empty string counts as changed and becomes
    // absent.
    const bool unchanged = trimmed.isEmpty() ? !stored.has_value()
                                             : stored.has_value() && sameText(trimmed, QString::fromStdString(*stored));
    if (unchanged) return;
    stored = trimmed.isEmpty() ? std::nullopt : std::optional<std::string>(trimmed.toStdString());
    edited.insert(key);
}

}  // namespace

EditSongInfo::EditSongInfo(SongLibrary& library, Song song, QObject* parent)
    : QObject(parent), library_(library), song_(std::move(song)) {}

void EditSongInfo::setTitle(const QString& text) { setField(&Fields::title, text); }
void EditSongInfo::setArtist(const QString& text) { setField(&Fields::artist, text); }
void EditSongInfo::setAlbum(const QString& text) { setField(&Fields::album, text); }
void EditSongInfo::setGenre(const QString& text) { setField(&Fields::genre, text); }

void EditSongInfo::setField(QString Fields::*field, const QString& text) {
    // A view that writes back the text it was just given sets off no further signal.
    if (fields_.*field == text) return;
    fields_.*field = text;
    emit fieldsChanged();
}

QString EditSongInfo::credit() const { return fromOptional(song_.credit); }

QUrl EditSongInfo::artworkURL() const { return Artwork::imageURL(song_); }

void EditSongInfo::fill() {
    fields_ = Fields{QString::fromStdString(song_.title), fromOptional(song_.artist), fromOptional(song_.album),
                     fromOptional(song_.genre)};
    emit fieldsChanged();
}

void EditSongInfo::save() {
    // QML can call this whatever state the button is in, so the title is checked again.
    if (!saveEnabled()) return;
    std::optional<Song> current = library_.song(song_.id);
    if (!current) {
        emit finished();
        return;
    }
    // Only the local copy changes here; fields_ keeps the typing for another try if the save
    // fails.
    apply(fields_, *current);
    if (auto saved = library_.save(*current); !saved) {
        setError(QString::fromStdString(saved.error().message));
        return;
    }
    setError({});
    emit finished();
}

void EditSongInfo::cancel() { emit finished(); }

bool EditSongInfo::saveAllowed(const QString& title) { return !trimmedBlanks(title).isEmpty(); }

// The title has no absent state and is not checked here: callers must have passed it through
// saveAllowed, or a blank title would be written.
void EditSongInfo::apply(const Fields& fields, Song& song) {
    std::set<std::string> edited = song.editedFields.value_or(std::set<std::string>{});
    const QString title = trimmedBlanks(fields.title);
    if (!sameText(title, QString::fromStdString(song.title))) {
        song.title = title.toStdString();
        edited.insert("title");
    }
    applyOptional(fields.artist, song.artist, "artist", edited);
    applyOptional(fields.album, song.album, "album", edited);
    applyOptional(fields.genre, song.genre, "genre", edited);
    song.editedFields = std::move(edited);
}

void EditSongInfo::setError(const QString& message) {
    if (error_ == message) return;
    error_ = message;
    emit errorChanged();
}

}  // namespace harmolade
