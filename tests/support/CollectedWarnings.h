#pragma once
// Catches the warnings, criticals and fatal messages Qt logs while the object lives (debug and info
// messages pass by), so a test can require that loading a view said nothing. The web engine's own
// start-up remarks are left out. One at a time.

#include <QStringList>
#include <QtGlobal>

namespace harmolade::test {

class CollectedWarnings {
public:
    CollectedWarnings();
    ~CollectedWarnings();
    CollectedWarnings(const CollectedWarnings&) = delete;
    CollectedWarnings& operator=(const CollectedWarnings&) = delete;

    const QStringList& messages() const;
    void clear();

private:
    QtMessageHandler previous_;
};

}  // namespace harmolade::test
