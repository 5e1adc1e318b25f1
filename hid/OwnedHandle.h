#pragma once

#include "hid/HandleSource.h"

#include <atomic>

namespace hid {

// A handle the device opened itself. It is closed once the device has closed it and the last
// request that uses it has ended, so no request finds it closed under it.
class OwnedHandle : public HandleSource {
public:
    explicit OwnedHandle(HANDLE handle);
    ~OwnedHandle() override;

    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    HANDLE beginUse() override;
    void endUse() override {}
    HANDLE current() const override;
    bool close() override;

private:
    const HANDLE handle;
    std::atomic<bool> closed{false};
};

} // namespace hid
