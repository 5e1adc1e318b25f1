#pragma once

#include "platform/WindowsTypes.h"
#include "platform/simulated/IoRecord.h"
#include "platform/simulated/KernelObject.h"
#include "sim/machine/Machine.h"

#include <functional>
#include <memory>
#include <vector>

namespace platform::simulated {

// An opened device interface: a handle of a HID collection on the machine, with the reads and
// writes in flight on it. Without an event in the OVERLAPPED record, the file itself is
// signalled when a request completes.
class DeviceFile : public Waitable, public std::enable_shared_from_this<DeviceFile> {
public:
    DeviceFile(std::shared_ptr<sim::Machine> machine, std::shared_ptr<sim::HidHandle> handle,
               const sim::HidCapabilities& capabilities, DWORD access, bool overlapped);

    bool isSignaled(DWORD) const override { return signaled_; }
    bool acquire(DWORD) override { return false; }
    void handleClosed() override;

    sim::Machine& machine() const { return *machine_; }
    const std::shared_ptr<sim::HidHandle>& handle() const { return handle_; }
    const sim::HidCapabilities& capabilities() const { return capabilities_; }

    // ReadFile and WriteFile, their checks and their completion.
    BOOL read(LPVOID buffer, DWORD length, LPDWORD transferred, LPOVERLAPPED overlapped);
    BOOL write(LPCVOID buffer, DWORD length, LPDWORD transferred, LPOVERLAPPED overlapped);
    // Cancels the requests in flight that `which` selects; returns how many it selected.
    std::size_t cancel(const std::function<bool(const IoRecord&)>& which);

private:
    using Submit = std::function<sim::Machine::Submission(sim::Machine::IoCallback)>;

    // The checks common to reads and writes; false with the last error set.
    bool acceptable(DWORD neededAccess, const void* buffer, bool lengthFits,
                    LPOVERLAPPED overlapped) const;
    BOOL start(std::shared_ptr<IoRecord> record, LPDWORD transferred, const Submit& submit);
    // Tells the calling thread's state that it has I/O on this file; with the kernel's lock held.
    void noteIssuingThread();
    void complete(IoRecord& record, const sim::IoResult& result);
    static BOOL finish(const IoRecord& record, LPDWORD transferred);

    const std::shared_ptr<sim::Machine> machine_;
    const std::shared_ptr<sim::HidHandle> handle_;
    const sim::HidCapabilities capabilities_;
    const DWORD access_;
    const bool overlapped_;
    bool signaled_ = false;
    std::vector<std::shared_ptr<IoRecord>> inFlight_;
};

} // namespace platform::simulated
