#pragma once

#include "hid/HidDescriptorHandleBase.h"

#include <string>

namespace hid {

// A Windows HID device, identified by its interface path.
class WindowsDeviceDescriptorHandle : public HidDescriptorHandleBase {
public:
    explicit WindowsDeviceDescriptorHandle(std::wstring devicePath);

    std::wstring path() const override { return devicePath; }
    // The same path, compared case-sensitively.
    bool equals(const HidDescriptorHandleBase* other) const override;

private:
    std::wstring devicePath;
};

} // namespace hid
