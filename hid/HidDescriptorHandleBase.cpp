#include "hid/HidDescriptorHandleBase.h"

bool HidDescriptorHandleBase::equals(const HidDescriptorHandleBase*) const {
    return false;
}
