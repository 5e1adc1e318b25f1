/*
 * By default a descriptor equals no other, not even itself.
 */
#include "hid/HidDescriptorHandleBase.h"

namespace hid {

bool HidDescriptorHandleBase::equals(const HidDescriptorHandleBase*) const {
    return false;
}

} // namespace hid
