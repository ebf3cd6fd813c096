#pragma once
// Shows a file or folder selected in the desktop's file manager: "Show in file manager" and the end of
// sending a song. Views reach the desktop through this seam so tests can see what would be shown.

#include <filesystem>
#include <functional>

#include <QDBusConnection>

namespace harmolade {

class UrlOpener;

class FileRevealer {
public:
    virtual ~FileRevealer() = default;
    // `cannotShow` runs (on the main thread, perhaps later) when nothing could show the item.
    virtual void reveal(const std::filesystem::path& item, std::function<void()> cannotShow) = 0;
};

// Asks the file manager over D-Bus (org.freedesktop.FileManager1.ShowItems on the session bus) to
// select the item; where no file manager answers, opens the folder that holds it instead.
class FileManagerRevealer final : public FileRevealer {
public:
    // `fallback` opens the folder; it outlives the revealer. `bus` is the session bus unless a test
    // hands in its own.
    explicit FileManagerRevealer(UrlOpener& fallback);
    FileManagerRevealer(UrlOpener& fallback, QDBusConnection bus);

    void reveal(const std::filesystem::path& item, std::function<void()> cannotShow) override;

private:
    UrlOpener& fallback_;
    QDBusConnection bus_;
};

}  // namespace harmolade
