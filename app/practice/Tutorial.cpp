#include "app/practice/Tutorial.h"

#include "app/shell/SongLibrary.h"

namespace harmolade {

bool Tutorial::isBuiltIn(const Uuid& songID) { return songID.toString().starts_with(builtInIdPrefix); }

QFuture<void> Tutorial::addSongs(SongLibrary& library, Settings& settings) {
    if (!settings.value(keys::tutorialSongsAdded)) {
        settings.setValue(keys::tutorialSongsAdded, true);
        library.load();
    }
    return QtFuture::makeReadyFuture();
}

}  // namespace harmolade
