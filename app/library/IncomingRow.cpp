#include "app/library/IncomingRow.h"

#include "app/library/OneLine.h"
#include "app/library/StatusLine.h"

namespace harmolade {

IncomingRow::IncomingRow(const SongImporter::Incoming& incoming)
    : title(incoming.title ? oneLine(QString::fromStdString(*incoming.title)) : QStringLiteral("New song")),
      detail(QStringLiteral("From your computer · ") + gettingReadyText(incoming.fraction)),
      fraction(incoming.fraction) {}

}  // namespace harmolade
