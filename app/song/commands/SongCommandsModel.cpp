#include "app/song/commands/SongCommandsModel.h"

#include "app/input/KeyboardPresence.h"
#include "app/song/SongScreen.h"

namespace harmolade {

SongCommandsModel::SongCommandsModel(SongScreen& screen)
    : QObject(&screen), screen_(screen), keyboardConnected_(screen.env().keyboard.isConnected()) {}

void SongCommandsModel::pedal(const QString&) {}
void SongCommandsModel::keyboardDidConnect() {}
void SongCommandsModel::keyboardDidDisconnect() {}

void SongCommandsModel::setKeyboardConnected(bool connected) {
    if (connected == keyboardConnected_) return;
    keyboardConnected_ = connected;
    emit keyboardConnectedChanged();
}

}  // namespace harmolade
