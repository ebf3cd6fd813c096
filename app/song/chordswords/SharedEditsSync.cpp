/*
 * Decides when to fetch and when to upload by comparing texts and leaves the work itself to the
 * callbacks. appear() takes both baselines and starts a run, the two change methods act only on a
 * differing text while the song is shown, and disappear() clears it all.
 */
#include "app/song/chordswords/SharedEditsSync.h"

#include <utility>

namespace harmolade {

SharedEditsSync::SharedEditsSync(std::function<std::string()> key, std::function<std::string()> fixes,
                                 std::function<void(Run)> fetch, std::function<void()> upload)
    : key_(std::move(key)), fixes_(std::move(fixes)), fetch_(std::move(fetch)), upload_(std::move(upload)) {}

void SharedEditsSync::appear() {
    if (shown_) return;
    shown_ = true;
    // Both texts are noted before the fetch starts, so a change reported from within the fetch is
    // compared with current values.
    lastFixes_ = fixes_();
    lastKey_ = key_();
    start();
}

void SharedEditsSync::disappear() {
    if (!shown_) return;
    shown_ = false;
    // Run numbers go on counting and are not reused. If run 3 is open, leaving makes it 4 and
    // showing the song again starts run 5, so a late answer to run 3 stays stale.
    ++run_;
    lastKey_.reset();
    lastFixes_.reset();
}

void SharedEditsSync::keyInputChanged() {
    if (!shown_) return;
    std::string key = key_();
    if (key == lastKey_) return;
    lastKey_ = std::move(key);
    start();
}

void SharedEditsSync::fixesInputChanged() {
    if (!shown_) return;
    std::string fixes = fixes_();
    if (fixes == lastFixes_) return;
    // Noted before the upload, so a repeated report of the same fixes sends nothing.
    lastFixes_ = std::move(fixes);
    upload_();
}

void SharedEditsSync::start() {
    // The number is raised before the callback runs, so an answer that arrives at once already
    // counts as current.
    const Run run = ++run_;
    fetch_(run);
}

}  // namespace harmolade
