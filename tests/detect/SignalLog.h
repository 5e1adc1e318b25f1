#pragma once

#include "detect/DeviceListener.h"

#include <QObject>

#include <string>
#include <vector>

// What a DeviceListener's signals told a receiver in the test's thread, in order: "arrived
// 170d:0100", "removed 170d:0100", "handle changed", "complete 2". Arrivals are read when
// they are delivered, as the program's receiver does.
class SignalLog : public QObject {
public:
    explicit SignalLog(detect::DeviceListener& listener);

    bool waitFor(const std::string& event, int count = 1);
    // "170d:0100": an instance's vendor and product ID.
    static std::string idText(const DeviceInstance& instance);

    std::vector<std::string> events;
    std::vector<DeviceInstance> arrived;
    std::vector<DeviceInstance*> arrivedPointers;
    std::vector<DeviceInstance*> removedPointers;
};
