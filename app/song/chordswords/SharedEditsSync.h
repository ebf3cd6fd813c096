#pragma once
// Keeps the open song's shared edits in step with the server: a fetch when the song is shown and
// whenever the fetch's key (a text) changes, an upload whenever the fingerprint of the user's own
// fixes (a text) changes after the song was shown. Only the newest fetch counts: a new key or the
// song going away makes every earlier run stale, and a stale run's answer is dropped. Main thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace harmolade {

class SharedEditsSync {
public:
    using Run = std::uint64_t;

    // `key` and `fixes` give the current texts; `fetch` starts a run, `upload` sends the fixes.
    SharedEditsSync(std::function<std::string()> key, std::function<std::string()> fixes, std::function<void(Run)> fetch,
                    std::function<void()> upload);

    // The song is shown: the fingerprint's first value is taken (no upload), and a run starts.
    void appear();
    // The song goes away: the run under way becomes stale, and nothing more starts.
    void disappear();
    // An input of the key changed: a new run when the text differs.
    void keyInputChanged();
    // An input of the fingerprint changed: an upload when the text differs.
    void fixesInputChanged();

    // Whether a run's answer still counts.
    bool isCurrent(Run run) const { return shown_ && run == run_; }
    bool isShown() const { return shown_; }

private:
    void start();

    std::function<std::string()> key_;
    std::function<std::string()> fixes_;
    std::function<void(Run)> fetch_;
    std::function<void()> upload_;
    bool shown_ = false;
    Run run_ = 0;
    std::optional<std::string> lastKey_;
    std::optional<std::string> lastFixes_;
};

}  // namespace harmolade
