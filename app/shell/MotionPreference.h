#pragma once
// Whether the desktop asks for less motion. On GNOME that is "enable-animations" of
// org.gnome.desktop.interface turned off, read through GSettings and followed as it changes (while
// Qt runs GLib's event loop, as it does by default here). Without that schema motion is never reduced.

#include <filesystem>

#include <QObject>

struct _GSettings;
struct _GSettingsBackend;

namespace harmolade {

class MotionPreference : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)

public:
    static constexpr const char* schemaID = "org.gnome.desktop.interface";
    static constexpr const char* keyName = "enable-animations";

    // The desktop's installed schemas.
    explicit MotionPreference(QObject* parent = nullptr);
    // Schemas compiled in `schemaFolder` and values in `backend` (tests give an in-memory one).
    MotionPreference(const std::filesystem::path& schemaFolder, _GSettingsBackend* backend, QObject* parent = nullptr);
    ~MotionPreference() override;

    bool reduceMotion() const { return reduce_; }

signals:
    void reduceMotionChanged();

private:
    void watch(void* schemaSource, _GSettingsBackend* backend);
    void read();

    _GSettings* settings_ = nullptr;
    unsigned long handler_ = 0;
    bool reduce_ = false;
};

}  // namespace harmolade
