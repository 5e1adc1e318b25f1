#pragma once

#include "sim/audio/AudioEndpoints.h"
#include "sim/bus/HidBus.h"
#include "sim/bus/HidHandle.h"
#include "sim/bus/HidInfo.h"
#include "sim/bus/IoResult.h"
#include "sim/bus/OpenMode.h"
#include "sim/devices/DeviceList.h"
#include "sim/devices/DeviceSetup.h"
#include "sim/machine/Clock.h"
#include "sim/machine/FinalStateWriter.h"
#include "sim/machine/MachineSettings.h"
#include "sim/machine/MachineWorker.h"
#include "sim/pnp/DeviceTree.h"
#include "sim/pnp/PlugAndPlay.h"
#include "sim/pnp/PnpObserver.h"
#include "sim/services/ServiceManager.h"

#include <QJsonObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// A simulated Windows PC with USB headsets plugged in: a front over its HID bus (handles,
// requests, faults, latency), its plug and play (the device tree, arrivals, removals,
// pending driver installations), its final state, its services, audio endpoints and clock.
// Thread-safe; chip models run on its worker thread, plug and play news goes out from a thread
// of its own. Completion callbacks are never called with the machine's lock held.
class Machine {
public:
    using IoCallback = HidBus::IoCallback;
    using OpenError = HidBus::OpenError;
    using OpenResult = HidBus::OpenResult;
    using Submission = HidBus::Submission;
    using StringKind = HidBus::StringKind;
    using StringResult = HidBus::StringResult;

    explicit Machine(MachineSettings settings = {});
    // A machine to share. Its callbacks may hold it (an opened device file does), so its last
    // reference may go on one of its own threads, which its destruction joins: it is then
    // destroyed on the DestructionThread, which waits there for the task that let it go.
    static std::shared_ptr<Machine> create(MachineSettings settings = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    const Clock& clock() const { return clock_; }
    // For tests that hold the time themselves.
    Clock& clock() { return clock_; }
    const ProcessFacts& processFacts() const { return settings_.process; }
    ServiceManager& services() { return services_; }
    AudioEndpoints& audio() { return audio_; }

    // Plug and play; see PlugAndPlay.
    void addDevice(DeviceSetup setup) { plugAndPlay_.addDevice(std::move(setup)); }
    void plug(const std::string& name) { plugAndPlay_.plug(name); }
    void unplug(const std::string& name) { plugAndPlay_.unplug(name); }
    bool requestRemoval(const std::string& name) { return plugAndPlay_.requestRemoval(name); }
    void setPnpObserver(PnpObserver* observer) { plugAndPlay_.setPnpObserver(observer); }
    bool waitForNoPendingInstalls(std::optional<std::int64_t> timeoutUs) const {
        return plugAndPlay_.waitForNoPendingInstalls(timeoutUs);
    }
    DeviceTree deviceTree() const { return plugAndPlay_.deviceTree(); }
    std::optional<DeviceNode> node(std::uint32_t handle) const { return plugAndPlay_.node(handle); }
    std::optional<DeviceNode> findInstance(std::wstring_view instanceId) const {
        return plugAndPlay_.findInstance(instanceId);
    }

    // The HID bus; see HidBus.
    OpenResult open(std::wstring_view path, OpenMode mode) { return bus_.open(path, mode); }
    void close(const std::shared_ptr<HidHandle>& handle) { bus_.close(handle); }
    std::optional<HidInfo> info(const HidHandle& handle) const { return bus_.info(handle); }
    StringResult string(const HidHandle& handle, StringKind kind, std::uint32_t index = 0) const {
        return bus_.string(handle, kind, index);
    }
    Submission write(const std::shared_ptr<HidHandle>& handle, std::vector<std::uint8_t> report,
                     IoCallback callback) {
        return bus_.write(handle, std::move(report), std::move(callback));
    }
    Submission read(const std::shared_ptr<HidHandle>& handle, IoCallback callback) {
        return bus_.read(handle, std::move(callback));
    }
    void cancel(std::uint64_t request) { bus_.cancel(request); }
    IoResult setFeature(const std::shared_ptr<HidHandle>& handle, std::vector<std::uint8_t> report,
                        std::uint64_t requester = 0) {
        return bus_.setFeature(handle, std::move(report), requester);
    }
    IoResult getFeature(const std::shared_ptr<HidHandle>& handle, std::vector<std::uint8_t> report,
                        std::uint64_t requester = 0) {
        return bus_.getFeature(handle, std::move(report), requester);
    }
    IoResult getInputReport(const std::shared_ptr<HidHandle>& handle,
                            std::vector<std::uint8_t> report, std::uint64_t requester = 0) {
        return bus_.getInputReport(handle, std::move(report), requester);
    }
    bool cancelStalledRequest(std::uint64_t requester) {
        return bus_.cancelStalledRequest(requester);
    }

    // See FinalStateWriter.
    QJsonObject finalState() const { return finalState_.state(); }
    // Writes the final state to the settings' state file, if one is named.
    void writeFinalState() const { finalState_.write(); }

private:
    bool isOwnThread() const;

    const MachineSettings settings_;
    Clock clock_;
    DeviceList devices_;
    ServiceManager services_;
    AudioEndpoints audio_;
    // Runs the chips. Stopped first, in the destructor, so that no task outlives what it uses.
    MachineWorker worker_;
    HidBus bus_;
    PlugAndPlay plugAndPlay_;
    const FinalStateWriter finalState_;
};

} // namespace sim
