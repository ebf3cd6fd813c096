#include "app/song/SongMenu.h"

namespace harmolade {

SongMenu::SongMenu(Settings& settings, QObject* parent) : QObject(parent), settings_(settings) {
    settings_.onChange(keys::practiceMetronome, this, [this](bool) { emit metronomeChanged(); });
    settings_.onChange(keys::practiceCountIn, this, [this](bool) { emit countInChanged(); });
}

}  // namespace harmolade
