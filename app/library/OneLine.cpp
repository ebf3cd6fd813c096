/*
 * Replaces control and separator characters one for one, so "\r\n" becomes two spaces.
 */
#include "app/library/OneLine.h"

namespace harmolade {

QString oneLine(QString text) {
    for (QChar& c : text) {
        const auto category = c.category();
        // U+2028 and U+2029 are not in Other_Control.
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            c = u' ';
    }
    return text;
}

}  // namespace harmolade
