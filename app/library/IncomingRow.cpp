/*
 * Turns the state of one incoming file into the texts its row draws, whether the file is being
 * installed or added.
 */
#include "app/library/IncomingRow.h"

#include "app/library/OneLine.h"
#include "app/library/StatusLine.h"
#include "app/preparation/ImportQueue.h"

namespace harmolade {

IncomingRow::IncomingRow(const SongImporter::Incoming& incoming)
    : title(incoming.title ? oneLine(QString::fromStdString(*incoming.title)) : QStringLiteral("New song")),
      detail(QStringLiteral("From your computer · ") + gettingReadyText(incoming.fraction)),
      fraction(incoming.fraction) {}

IncomingRow IncomingRow::adding(const IncomingSongFiles::Incoming& adding) {
    // The fraction stays at 0; only rows made by the constructor carry a part done.
    IncomingRow row;
    row.title = adding.title ? oneLine(QString::fromStdString(*adding.title)) : QStringLiteral("New song");
    row.detail = QString::fromUtf8(ImportQueue::kAddingText);
    return row;
}

}  // namespace harmolade
