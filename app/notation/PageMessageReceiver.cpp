/*
 * Passes posted text on as UTF-8 while the controller lives.
 */
#include "app/notation/PageMessageReceiver.h"

namespace harmolade {

void PageMessageReceiver::post(const QString& text) {
    if (controller_) controller_->receivePageMessage(text.toUtf8());
}

}  // namespace harmolade
