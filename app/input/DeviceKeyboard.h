#pragma once
// Whether a hardware keyboard is connected, from the system's device list: every "input" device whose
// udev property ID_INPUT_KEYBOARD is "1" counts, those present at start and those that come and go
// later (a udev monitor, read on the event loop). Where udev cannot be read (containers often have
// no device database) a keyboard is assumed, as before.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QObject>

#include "app/input/KeyboardPresence.h"

namespace harmolade {

// Where the devices come from: the system's udev, or a test's own.
class InputDeviceSource {
public:
    struct Device {
        std::string path;     // the device's sys path, which names it while it exists
        bool keyboard = false;
    };
    enum class Change { added, removed };

    virtual ~InputDeviceSource() = default;
    // The input devices present now.
    virtual std::vector<Device> devices() = 0;
    // Calls `changed` on the main thread for each device added or removed from now on.
    virtual void watch(std::function<void(Change, const Device&)> changed) = 0;
};

class DeviceKeyboard final : public KeyboardPresence {
    Q_OBJECT

public:
    explicit DeviceKeyboard(std::unique_ptr<InputDeviceSource> source, QObject* parent = nullptr);
    ~DeviceKeyboard() override;

    // The system's keyboards through udev, or an assumed keyboard where udev cannot be read.
    static std::unique_ptr<KeyboardPresence> forSystem(QObject* parent = nullptr);

    bool isConnected() const override { return !keyboards_.empty(); }

private:
    void changed(InputDeviceSource::Change change, const InputDeviceSource::Device& device);

    std::unique_ptr<InputDeviceSource> source_;
    std::set<std::string> keyboards_;
};

}  // namespace harmolade
