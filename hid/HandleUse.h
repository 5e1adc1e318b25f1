#pragma once

#include "hid/HandleSource.h"

#include <memory>
#include <utility>

namespace hid {

// One use of a source's handle, ended with the object; no source gives no handle.
class HandleUse {
public:
    explicit HandleUse(std::shared_ptr<HandleSource> source)
        : source(std::move(source))
        , handle(this->source ? this->source->beginUse() : INVALID_HANDLE_VALUE) {}
    ~HandleUse() {
        if (handle != INVALID_HANDLE_VALUE)
            source->endUse();
    }
    HandleUse(const HandleUse&) = delete;
    HandleUse& operator=(const HandleUse&) = delete;

    HANDLE get() const { return handle; }

private:
    const std::shared_ptr<HandleSource> source;
    const HANDLE handle;
};

} // namespace hid
