#pragma once
// The document types the application declares (resources/org.harmolade.Harmolade.xml) and the
// file-dialog filters built from them.

#include <QString>
#include <QStringList>

namespace harmolade {

// Our own MIME type for Guitar Pro tabs, declared with globs and magic in the MIME XML we install.
inline constexpr char guitarProType[] = "application/x-harmolade-guitar-pro";

// The MIME type of song files (extension "harmolade").
inline constexpr char songFileType[] = "application/x-harmolade-song";

// The MIME types the tab file picker allows: every type the system's MIME database associates with
// a Guitar Pro extension, plus guitarProType; without duplicates, in no particular order.
QStringList guitarProContentTypes();

// Name filters for a QtQuick.Dialogs FileDialog. Both letter cases, because some dialogs match
// globs case-sensitively.
QStringList guitarProNameFilters();
QStringList songFileNameFilters();

}  // namespace harmolade
