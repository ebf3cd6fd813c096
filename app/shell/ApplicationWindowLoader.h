#pragma once

#include <QQmlApplicationEngine>

namespace harmolade {

// Makes the engine find the statically linked Harmolade modules and opens the library window.
bool loadLibraryWindow(QQmlApplicationEngine& engine);

}  // namespace harmolade
