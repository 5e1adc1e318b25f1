#pragma once

#include <memory>
#include <vector>

namespace hid {

// One node of a device's link collection tree; a node owns its children.
struct LinkCollectionNode {
    int usage = 0;
    int usagePage = 0;
    std::vector<std::unique_ptr<LinkCollectionNode>> children;
    int collectionType = 0;
    bool isAlias = false;
};

} // namespace hid
