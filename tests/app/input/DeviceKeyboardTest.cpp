// The keyboard flag from a device list: keyboards present at start, and keyboards that come and go.

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/input/DeviceKeyboard.h"

namespace harmolade {
namespace {

// The keyboard takes ownership of its device source, so a test cannot reach the fake afterwards.
// The fake therefore writes the change callback to a variable of the test, which must outlive it.
class FakeDevices final : public InputDeviceSource {
public:
    explicit FakeDevices(std::vector<Device> present, std::function<void(Change, const Device&)>* hook)
        : present_(std::move(present)), hook_(hook) {}
    std::vector<Device> devices() override { return present_; }
    // Until this is called the test's function is empty, and calling an empty std::function
    // throws, so sending a change also proves that the source is being watched.
    void watch(std::function<void(Change, const Device&)> changed) override { *hook_ = std::move(changed); }

private:
    std::vector<Device> present_;
    std::function<void(Change, const Device&)>* hook_;
};

using Change = InputDeviceSource::Change;

// Starts with one mouse, adds a mouse and two keyboards, then removes them one by one, checking
// the flag and the two signals on the way.
TEST(DeviceKeyboard, FollowsKeyboardsComingAndGoing) {
    std::function<void(Change, const InputDeviceSource::Device&)> send;
    DeviceKeyboard keyboard(std::make_unique<FakeDevices>(
        std::vector<InputDeviceSource::Device>{{"/sys/mouse0", false}}, &send));
    EXPECT_FALSE(keyboard.isConnected());
    int connects = 0, disconnects = 0;
    QObject::connect(&keyboard, &KeyboardPresence::keyboardConnected, [&] { ++connects; });
    QObject::connect(&keyboard, &KeyboardPresence::keyboardDisconnected, [&] { ++disconnects; });

    send(Change::added, {"/sys/mouse1", false});
    EXPECT_FALSE(keyboard.isConnected());
    send(Change::added, {"/sys/kbd0", true});
    send(Change::added, {"/sys/kbd1", true});
    EXPECT_TRUE(keyboard.isConnected());
    // The flag on a removal says false even for a keyboard, so the device has to be recognised by
    // its path. One keyboard of two is left here, and the answer stays true.
    send(Change::removed, {"/sys/kbd0", false});  // a removed device has lost its properties
    EXPECT_TRUE(keyboard.isConnected());
    send(Change::removed, {"/sys/mouse1", false});
    send(Change::removed, {"/sys/kbd1", false});
    EXPECT_FALSE(keyboard.isConnected());
    // The signals count keyboards, not changes of the flag: the flag rose once, yet both kbd0 and
    // kbd1 were announced. The mice add nothing to either count.
    EXPECT_EQ(connects, 2);
    EXPECT_EQ(disconnects, 2);
}

// No change is sent here, so the answer can come only from the list of devices read at start.
TEST(DeviceKeyboard, AKeyboardPresentAtStartCounts) {
    std::function<void(Change, const InputDeviceSource::Device&)> send;
    DeviceKeyboard keyboard(std::make_unique<FakeDevices>(
        std::vector<InputDeviceSource::Device>{{"/sys/kbd0", true}}, &send));
    EXPECT_TRUE(keyboard.isConnected());
}

TEST(DeviceKeyboard, TheSystemsKeyboardIsAlwaysAnswered) {
    // With or without a readable udev here, the answer exists; without one a keyboard is assumed.
    const auto keyboard = DeviceKeyboard::forSystem();
    ASSERT_NE(keyboard, nullptr);
    // access returns non-zero when the folder is missing or unreadable. Where it is readable the
    // answer depends on the machine, so nothing more is asserted.
    if (::access("/run/udev/data", R_OK) != 0) {
        EXPECT_TRUE(keyboard->isConnected());
    }
}

}  // namespace
}  // namespace harmolade
