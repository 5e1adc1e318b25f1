#pragma once

#include <string>

namespace hid {

// Identifies a device whether or not it is open.
class HidDescriptorHandleBase {
public:
    virtual ~HidDescriptorHandleBase() = default;
    virtual std::wstring path() const { return {}; }
    virtual bool equals(const HidDescriptorHandleBase* other) const;
};

} // namespace hid
