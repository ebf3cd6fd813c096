#include "tests/support/CollectedWarnings.h"

namespace harmolade::test {

namespace {

QStringList gCollected;

void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg) gCollected << message;
}

}  // namespace

CollectedWarnings::CollectedWarnings() : previous_(qInstallMessageHandler(collect)) { gCollected.clear(); }

CollectedWarnings::~CollectedWarnings() { qInstallMessageHandler(previous_); }

const QStringList& CollectedWarnings::messages() const { return gCollected; }

void CollectedWarnings::clear() { gCollected.clear(); }

}  // namespace harmolade::test
