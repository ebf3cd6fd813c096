/*
 * Hands each message the page posts to the controller as unparsed text, for as long as the
 * controller exists.
 */
#include "app/web/YouTubePageMessages.h"

#include "app/web/YouTubeVideoController.h"

namespace harmolade {

YouTubePageMessages::YouTubePageMessages(YouTubeVideoController* controller, QObject* parent)
    : QObject(parent), controller_(controller) {}

void YouTubePageMessages::post(const QString& text) {
    if (controller_) controller_->handleMessage(text);
}

}  // namespace harmolade
