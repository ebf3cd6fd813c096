/*
 * Keeps a set of the paths of connected keyboards. The constructor fills it from the source's
 * present devices, then subscribes to changes, and a signal goes out only when an add or a removal
 * really alters the set. UdevSource supplies both from libudev, with a socket notifier bringing
 * later changes in through the event loop.
 */
#include "app/input/DeviceKeyboard.h"

#include <cstring>

#include <QPointer>
#include <QSocketNotifier>
#include <libudev.h>
#include <unistd.h>

namespace harmolade {

namespace {

bool isKeyboard(udev_device* device) {
    const char* value = udev_device_get_property_value(device, "ID_INPUT_KEYBOARD");
    return value && std::strcmp(value, "1") == 0;
}

InputDeviceSource::Device deviceOf(udev_device* device) {
    const char* path = udev_device_get_syspath(device);
    // A std::string must not be built from a null pointer, hence the empty text.
    return {path ? path : "", isKeyboard(device)};
}

// The "input" devices of the system's udev.
class UdevSource final : public InputDeviceSource {
public:
    explicit UdevSource(udev* context) : udev_(context) {}
    ~UdevSource() override {
        // The notifier watches the monitor's descriptor, so it goes before the monitor; the
        // context both depend on is released last.
        delete notifier_;
        if (monitor_) udev_monitor_unref(monitor_);
        udev_unref(udev_);
    }

    std::vector<Device> devices() override {
        std::vector<Device> list;
        udev_enumerate* enumerate = udev_enumerate_new(udev_);
        if (!enumerate) return list;
        udev_enumerate_add_match_subsystem(enumerate, "input");
        udev_enumerate_scan_devices(enumerate);
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate)) {
            udev_device* device = udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry));
            if (!device) continue;
            // deviceOf copies the path into a std::string, so the entry outlives the device
            // released on the next line.
            list.push_back(deviceOf(device));
            udev_device_unref(device);
        }
        udev_enumerate_unref(enumerate);
        return list;
    }

    void watch(std::function<void(Change, const Device&)> changed) override {
        monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
        if (!monitor_) return;
        // libudev wants the filter in place before receiving is enabled.
        udev_monitor_filter_add_match_subsystem_devtype(monitor_, "input", nullptr);
        // On failure no notifier exists and no change is ever reported; the monitor stays in
        // monitor_ for the destructor to release.
        if (udev_monitor_enable_receiving(monitor_) < 0) return;
        notifier_ = new QSocketNotifier(udev_monitor_get_fd(monitor_), QSocketNotifier::Read);
        QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this, changed] {
            udev_device* device = udev_monitor_receive_device(monitor_);
            if (!device) return;
            const char* action = udev_device_get_action(device);
            // Other actions, such as "change", are read and dropped.
            if (action && std::strcmp(action, "add") == 0)
                changed(Change::added, deviceOf(device));
            else if (action && std::strcmp(action, "remove") == 0)
                changed(Change::removed, deviceOf(device));
            udev_device_unref(device);
        });
    }

private:
    udev* udev_;
    udev_monitor* monitor_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace

DeviceKeyboard::DeviceKeyboard(std::unique_ptr<InputDeviceSource> source, QObject* parent)
    : KeyboardPresence(parent), source_(std::move(source)) {
    // Keyboards found here emit no signal; isConnected() tells of them.
    for (const auto& device : source_->devices())
        if (device.keyboard) keyboards_.insert(device.path);
    // The weak pointer turns a callback that comes after this object's end into a no-op.
    QPointer<DeviceKeyboard> self(this);
    source_->watch([self](InputDeviceSource::Change change, const InputDeviceSource::Device& device) {
        if (self) self->changed(change, device);
    });
}

DeviceKeyboard::~DeviceKeyboard() = default;

void DeviceKeyboard::changed(InputDeviceSource::Change change, const InputDeviceSource::Device& device) {
    if (change == InputDeviceSource::Change::added) {
        // insert().second is false for a path already held, so a repeated add stays silent.
        if (device.keyboard && keyboards_.insert(device.path).second) emit keyboardConnected();
    } else if (keyboards_.erase(device.path)) {
        emit keyboardDisconnected();
    }
}

std::unique_ptr<KeyboardPresence> DeviceKeyboard::forSystem(QObject* parent) {
    // Without udev's device database the devices carry no properties, and no keyboard would ever show.
    if (::access("/run/udev/data", R_OK) == 0) {
        // The UdevSource takes over the context and releases it in its destructor.
        if (udev* context = udev_new())
            return std::make_unique<DeviceKeyboard>(std::make_unique<UdevSource>(context), parent);
    }
    return std::make_unique<AssumedKeyboard>(parent);
}

}  // namespace harmolade
