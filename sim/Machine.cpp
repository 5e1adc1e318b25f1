/*
 * Simulates a computer's USB side: devices come and go, handles are opened on their collections,
 * and requests travel to the chip models and back. mutex_ guards the devices, handles, requests
 * and tree, and is released before a callback, the observer or a chip's report handler runs, since
 * these may call the machine again. The worker runs the chips, the announcer gives the observer
 * its news, and the removal requester runs removals that wait for that news. A pending request
 * lives in requests_, and whoever takes it out there completes it, so it completes once.
 */
#include "sim/Machine.h"

#include "sim/PnpEnumerator.h"
#include "sim/ScenarioError.h"
#include "sim/TextCase.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <future>
#include <stdexcept>

namespace sim {
namespace {

IoResult failure(IoStatus status, std::uint32_t error = 0) {
    return {.status = status, .error = error};
}

// Has to be called with mutex_ released: a callback may submit the next request, which takes the
// mutex.
void run(const std::vector<std::function<void()>>& completions) {
    for (const auto& completion : completions)
        completion();
}

// Sharing is checked both ways: each side has to allow what the other does. If a handle that
// writes is held, a new one opened for reading without shareWrite conflicts, even if the held one
// shares reading.
bool conflicts(const OpenMode& wanted, const OpenMode& held) {
    return (wanted.read && !held.shareRead) || (wanted.write && !held.shareWrite) ||
           (held.read && !wanted.shareRead) || (held.write && !wanted.shareWrite);
}

// A collection described without link collections still has its top-level one, made here from the
// usage in its capabilities.
std::vector<LinkCollection> linkCollectionsOf(const HidCollectionDescription& collection) {
    if (!collection.linkCollections.empty())
        return collection.linkCollections;
    return {
        {.usagePage = collection.capabilities.usagePage, .usage = collection.capabilities.usage}};
}

// The interfaces of `before` that `after` no longer has.
std::vector<DeviceInterface> missingFrom(const std::vector<DeviceInterface>& before,
                                         const std::vector<DeviceInterface>& after) {
    std::vector<DeviceInterface> missing;
    for (const auto& entry : before) {
        // Entries are compared by path alone, so an interface whose other fields differ still
        // counts as present.
        if (std::ranges::find(after, entry.path, &DeviceInterface::path) == after.end())
            missing.push_back(entry);
    }
    return missing;
}

QJsonArray texts(const std::vector<std::string>& lines) {
    QJsonArray array;
    for (const auto& line : lines)
        array.append(QString::fromStdString(line));
    return array;
}

} // namespace

// The other members read settings_ and share clock_, so both have to be declared ahead of them,
// settings_ first.
Machine::Machine(MachineSettings settings)
    : settings_(std::move(settings))
    , clock_(settings_.clockSpeed, settings_.tickCountAtStart)
    , services_(clock_, settings_.services)
    , audio_(settings_.endpoints)
    , announcer_(clock_)
    , removalRequester_(clock_)
    , worker_(clock_) {}

Machine::~Machine() {
    // A removal in progress may still use the worker; the worker gives the announcer news.
    removalRequester_.stop();
    worker_.stop();
    announcer_.stop();
}

void Machine::addDevice(DeviceSetup setup) {
    {
        std::lock_guard lock(mutex_);
        // Read before setup is moved into the device.
        const bool plugged = setup.plugged;
        // Runs before the device is stored, so a location that clashes throws and leaves the list
        // of devices as it was.
        const UsbLocation location = freeLocation(setup.location);
        devices_.push_back(std::make_unique<Device>(*this, std::move(setup), location));
        // Only for its side effect: a device's hub is there whether the device is plugged or not.
        tree_.hubOf(location);
        if (plugged)
            plugLocked(*devices_.back());
        else
            audio_.deviceLeft(devices_.back()->name);
    }
    // Waits with the mutex released, because the observer may call the machine while it handles
    // the news.
    awaitAnnouncements();
}

void Machine::plug(const std::string& name) {
    {
        std::lock_guard lock(mutex_);
        Device& device = deviceNamed(name);
        if (!device.plugged)
            plugLocked(device);
    }
    awaitAnnouncements();
}

void Machine::unplug(const std::string& name) {
    unplug(deviceNamed(name));
    awaitAnnouncements();
}

// Asks the observer first, then decides under the mutex and either unplugs the device or tells the
// observer that the removal failed. Returns false if the device is away, or leaves or is replugged
// during the query.
bool Machine::requestRemoval(const std::string& name) {
    Device& device = deviceNamed(name);
    // The query comes after the news of the device's arrival.
    awaitAnnouncements();
    PnpObserver* observer = nullptr;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        if (!device.plugged)
            return false;
        // The generation marks this stay on the bus. Comparing it after the query shows whether
        // the device left and came back in between.
        observer = observer_;
        generation = device.generation;
    }
    using Event = PnpObserver::HandleEvent;
    // Asked without the mutex, so that the observer can close its handles in answer to the query.
    // Without an observer nobody objects.
    const bool granted = !observer || observer->handleEvent(Event::QueryRemove, device, generation);
    Completions completions;
    bool refused = false;
    {
        std::lock_guard lock(mutex_);
        // A device that left meanwhile has had its removal told already.
        if (!device.plugged || device.generation != generation)
            return false;
        // Open handles are counted after the query, so those the observer has just closed no
        // longer stand in the way.
        refused = !granted || device.vetoesRemoval || hasOpenHandles(device);
        device.removalRequests.emplace_back(refused ? "refused" : "granted");
        if (!refused)
            unplugLocked(device, completions);
    }
    // Sent also when the observer itself refused. After a granted removal, unplugLocked() queues
    // RemoveComplete instead.
    if (refused && observer)
        observer->handleEvent(Event::QueryRemoveFailed, device, generation);
    run(completions);
    awaitAnnouncements();
    return !refused;
}

// Queues a marker behind the news already waiting and blocks until it runs, which relies on the
// announcer keeping the order of entries. Calling this from the announcer itself would wait
// forever.
void Machine::awaitAnnouncements() {
    std::promise<void> delivered;
    announcer_.at(clock_.nowUs(), [&delivered] { delivered.set_value(); });
    delivered.get_future().wait();
}

// News already queued keeps the pointer it was queued with, so the former observer has to stay
// alive until that news is delivered.
void Machine::setPnpObserver(PnpObserver* observer) {
    std::lock_guard lock(mutex_);
    observer_ = observer;
}

// Sleeps and looks again, because a device plugged in meanwhile can move the end further out. With
// installs pending for 500 us and a timeout of 200 us, it sleeps 200 us and returns false; a
// timeout of 0 only asks.
bool Machine::waitForNoPendingInstalls(std::optional<std::int64_t> timeoutUs) const {
    const std::int64_t start = clock_.nowUs();
    for (;;) {
        std::int64_t until = 0;
        {
            std::lock_guard lock(mutex_);
            until = installsPendingUntilUs_;
        }
        const std::int64_t now = clock_.nowUs();
        if (now >= until)
            return true;
        if (timeoutUs && now - start >= *timeoutUs)
            return false;
        clock_.sleepUntil(timeoutUs ? std::min(until, start + *timeoutUs) : until);
    }
}

// Returns a copy, as the tree itself may change as soon as the mutex is released.
DeviceTree Machine::deviceTree() const {
    std::lock_guard lock(mutex_);
    return tree_;
}

// The pointer into the tree holds only under the mutex, so the node is copied out; findInstance()
// does the same.
std::optional<DeviceNode> Machine::node(std::uint32_t handle) const {
    std::lock_guard lock(mutex_);
    const DeviceNode* found = tree_.node(handle);
    return found ? std::optional(*found) : std::nullopt;
}

std::optional<DeviceNode> Machine::findInstance(std::wstring_view instanceId) const {
    std::lock_guard lock(mutex_);
    const DeviceNode* found = tree_.findInstance(instanceId);
    return found ? std::optional(*found) : std::nullopt;
}

// Looks for the path among the devices' collection paths. Unplugging clears them, so a device that
// is away is not found.
Machine::OpenResult Machine::open(std::wstring_view path, OpenMode mode) {
    std::lock_guard lock(mutex_);
    for (const auto& device : devices_) {
        const auto& paths = device->collectionPaths;
        const auto it = std::ranges::find_if(paths, [&](const std::wstring& candidate) {
            return equalsIgnoringCase(candidate, path);
        });
        if (it == paths.end())
            continue;
        // The position of the path serves as the collection number that Device::collection() and
        // the chip get, so collectionPaths has to keep the order of the description.
        const auto collection = static_cast<std::size_t>(it - paths.begin());
        // The device holds its handles weakly; those whose owners dropped them without close() are
        // cleared out here.
        std::erase_if(device->handles, [](const auto& weak) { return weak.expired(); });
        for (const auto& weak : device->handles) {
            const auto held = weak.lock();
            if (held && held->collection == collection && conflicts(mode, held->mode))
                return {.error = OpenError::SharingViolation};
        }
        auto handle =
            std::make_shared<HidHandle>(HidHandle{*device, collection, device->generation, mode});
        device->handles.push_back(handle);
        return {.handle = std::move(handle)};
    }
    return {.error = OpenError::NotFound};
}

// Ends the handle's pending requests as Cancelled and runs their callbacks before returning. A
// write the worker has already taken out of requests_ isn't affected and completes as usual.
void Machine::close(const std::shared_ptr<HidHandle>& handle) {
    Completions completions;
    {
        std::lock_guard lock(mutex_);
        handle->alive = false;
        std::erase_if(handle->device.handles,
                      [&](const auto& weak) { return weak.lock() == handle; });
        removeRequests([&](const Request& request) { return request.handle == handle; },
                       failure(IoStatus::Cancelled), completions);
    }
    run(completions);
}

// Copies the data out under the mutex. A handle that was closed or whose device left gives
// nullopt.
std::optional<HidInfo> Machine::info(const HidHandle& handle) const {
    std::lock_guard lock(mutex_);
    if (!handle.alive)
        return std::nullopt;
    const UsbDescription& d = handle.device.description;
    // The collection exists while the handle is alive: a new description is set only after
    // unplug() has ended the device's handles.
    const HidCollectionDescription& collection = *handle.device.collection(handle.collection);
    return HidInfo{d.vendorId,
                   d.productId,
                   d.version,
                   collection.capabilities,
                   linkCollectionsOf(collection),
                   d.manufacturer,
                   d.product,
                   d.serialNumber,
                   d.indexedStrings};
}

Machine::StringResult Machine::string(const HidHandle& handle, StringKind kind,
                                      std::uint32_t index) const {
    const auto hid = info(handle);
    if (!hid)
        return {.status = IoStatus::NotConnected};
    std::optional<std::wstring> text;
    switch (kind) {
    case StringKind::Manufacturer:
        text = hid->manufacturer;
        break;
    case StringKind::Product:
        text = hid->product;
        break;
    case StringKind::SerialNumber:
        text = hid->serialNumber;
        break;
    case StringKind::Indexed:
        // An index without an entry leaves text unset, which ends as DeviceFailure below.
        if (const auto it = hid->indexedStrings.find(index); it != hid->indexedStrings.end())
            text = it->second;
        break;
    }
    if (!text)
        return {.status = IoStatus::DeviceFailure};
    return {.text = *text};
}

// A refusal comes back at once and the callback is never called. Otherwise the request waits in
// requests_ until the worker, a fault, cancel(), close() or unplugging completes it.
Machine::Submission Machine::write(const std::shared_ptr<HidHandle>& handle,
                                   std::vector<std::uint8_t> report, IoCallback callback) {
    std::lock_guard lock(mutex_);
    if (!handle->alive)
        return {.refusal = failure(IoStatus::NotConnected)};
    Device& device = handle->device;
    const auto fault = device.faults.take(RequestKind::Write);
    if (fault && fault->effect == Fault::Effect::Refuse)
        return {.refusal = failure(IoStatus::InjectedError, fault->error)};
    const std::uint64_t id = nextRequest_++;
    requests_.emplace(id, Request{handle, std::move(report), std::move(callback)});
    // The worker gets only the ID, so a request cancelled before its time is simply no longer
    // found. At time 1000 with a latency of 300, the chip sees the report at 1300. A fault that
    // neither refuses nor fails schedules nothing, and the request hangs until it is cancelled or
    // the device leaves.
    if (!fault)
        worker_.at(clock_.nowUs() + device.latencyUs, [this, id] { processWrite(id); });
    else if (fault->effect == Fault::Effect::Fail)
        finishLater(device.latencyUs, id, failure(IoStatus::InjectedError, fault->error));
    return {.request = id, .completesAtOnce = device.writesCompleteAtOnce};
}

// Serves the oldest queued input report at once or leaves the read waiting for the next one. In
// the first case the callback has run before read() returns, and the ID never enters requests_.
Machine::Submission Machine::read(const std::shared_ptr<HidHandle>& handle, IoCallback callback) {
    std::unique_lock lock(mutex_);
    if (!handle->alive)
        return {.refusal = failure(IoStatus::NotConnected)};
    Device& device = handle->device;
    const auto fault = device.faults.take(RequestKind::Read);
    if (fault && fault->effect == Fault::Effect::Refuse)
        return {.refusal = failure(IoStatus::InjectedError, fault->error)};
    const std::uint64_t id = nextRequest_++;
    // A fault goes first: the queued reports then stay where they are for later reads.
    if (!fault && !handle->inputReports.empty()) {
        auto report = std::move(handle->inputReports.front());
        handle->inputReports.pop_front();
        lock.unlock();
        const std::size_t size = report.size();
        callback({.transferred = size, .data = std::move(report)});
        return {.request = id, .completedInline = true};
    }
    requests_.emplace(id, Request{handle, {}, std::move(callback)});
    // Only a read without a fault joins pendingReads, so deliverInput() can't complete one that is
    // meant to fail or hang.
    if (!fault)
        handle->pendingReads.push_back(id);
    else if (fault->effect == Fault::Effect::Fail)
        finishLater(device.latencyUs, id, failure(IoStatus::InjectedError, fault->error));
    return {.request = id};
}

// Taking the entry out decides who completes the request. If it has completed already or the ID is
// unknown, nothing happens; otherwise the callback runs here, before cancel() returns.
void Machine::cancel(std::uint64_t request) {
    std::unique_lock lock(mutex_);
    auto entry = requests_.extract(request);
    if (entry.empty())
        return;
    // The ID has to go as well, or deliverInput() would look for a request that no longer exists.
    std::erase(entry.mapped().handle->pendingReads, request);
    lock.unlock();
    entry.mapped().callback(failure(IoStatus::Cancelled));
}

// Blocks until the worker has run the request, as do the two methods below. The requester is the
// key by which cancelStalledRequest() finds a request held up by a Stall fault.
IoResult Machine::setFeature(const std::shared_ptr<HidHandle>& handle,
                             std::vector<std::uint8_t> report, std::uint64_t requester) {
    return controlRequest(handle, std::move(report), Control::SetFeature, requester);
}

IoResult Machine::getFeature(const std::shared_ptr<HidHandle>& handle,
                             std::vector<std::uint8_t> report, std::uint64_t requester) {
    return controlRequest(handle, std::move(report), Control::GetFeature, requester);
}

IoResult Machine::getInputReport(const std::shared_ptr<HidHandle>& handle,
                                 std::vector<std::uint8_t> report, std::uint64_t requester) {
    return controlRequest(handle, std::move(report), Control::GetInputReport, requester);
}

// Returns true only if this requester is held in controlRequest() by a Stall fault. It sets the
// flag and wakes the waiting threads, which check for themselves whether they are meant.
bool Machine::cancelStalledRequest(std::uint64_t requester) {
    std::lock_guard lock(mutex_);
    const auto stalled = stalledRequesters_.find(requester);
    if (stalled == stalledRequesters_.end())
        return false;
    stalled->second = true;
    deviceLeft_.notify_all();
    return true;
}

// The chips belong to the worker, so their states are collected there, between two reports. The
// call waits for that and so must not come from the worker or with mutex_ held.
QJsonObject Machine::finalState() const {
    // Shared with the worker's action, so the promise outlives set_value() even if this function
    // returns first.
    auto chips = std::make_shared<std::promise<std::vector<QJsonObject>>>();
    auto answer = chips->get_future();
    worker_.at(clock_.nowUs(), [this, chips] {
        std::vector<QJsonObject> states;
        for (const auto& device : devices_)
            states.push_back(device->chip->state());
        chips->set_value(std::move(states));
    });
    const auto states = answer.get();
    std::lock_guard lock(mutex_);
    QJsonArray devices;
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        const Device& device = *devices_[i];
        devices.append(
            QJsonObject{{QStringLiteral("name"), QString::fromStdString(device.name)},
                        {QStringLiteral("plugged"), device.plugged},
                        {QStringLiteral("vendorId"), device.description.vendorId},
                        {QStringLiteral("productId"), device.description.productId},
                        {QStringLiteral("hub"), device.location.hub},
                        {QStringLiteral("port"), device.location.port},
                        {QStringLiteral("reports"), static_cast<qint64>(device.reports)},
                        {QStringLiteral("violations"), texts(device.violations)},
                        {QStringLiteral("removalRequests"), texts(device.removalRequests)},
                        {QStringLiteral("chip"), states[i]}});
    }
    return {{QStringLiteral("devices"), devices},
            {QStringLiteral("services"), services_.state()},
            {QStringLiteral("audio"), audio_.state()}};
}

// Does nothing without a file name. A file that can't be opened or written throws.
void Machine::writeFinalState() const {
    if (settings_.stateFile.empty())
        return;
    QFile file(QString::fromStdString(settings_.stateFile));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(QJsonDocument(finalState()).toJson()) < 0)
        throw std::runtime_error("cannot write the machine's state to " + settings_.stateFile);
}

// Unplugged devices count too, since they keep their location for the next plug. A wanted location
// that clashes throws; without one the device gets the first free root port.
UsbLocation Machine::freeLocation(const std::optional<UsbLocation>& wanted) const {
    std::vector<UsbLocation> taken;
    for (const auto& device : devices_) {
        if (wanted && wanted->clashesWith(device->location))
            throw ScenarioError(wanted->text() + " clashes with device \"" + device->name +
                                "\" at " + device->location.text());
        taken.push_back(device->location);
    }
    return wanted.value_or(firstFreeRootPort(taken));
}

// An unknown name throws. The reference stays valid while devices are added, because the list
// holds pointers to them.
Device& Machine::deviceNamed(const std::string& name) const {
    const auto it =
        std::ranges::find(devices_, name, [](const auto& device) { return device->name; });
    if (it == devices_.end())
        throw std::invalid_argument("no device named " + name);
    return **it;
}

// Needs mutex_ held and the device away. The new generation is set first, so handles and news from
// here on belong to this stay.
void Machine::plugLocked(Device& device) {
    ++device.generation;
    const std::size_t known = tree_.interfaces().size();
    auto enumerated = PnpEnumerator::enumerate(tree_, device.description, device.location);
    device.node = enumerated.deviceNode;
    device.collectionPaths = std::move(enumerated.collectionPaths);
    device.plugged = true;
    audio_.deviceArrived(device.name, device.description.vendorId, device.description.productId);
    // The later end wins: with installs pending until 900, a device plugged at 500 that needs 100
    // leaves it at 900.
    installsPendingUntilUs_ = std::max(installsPendingUntilUs_, clock_.nowUs() + device.installUs);
    if (!observer_)
        return;
    // The tree appends, so the device's interfaces are the ones after those known before.
    std::vector<DeviceInterface> arrived(tree_.interfaces().begin() + known,
                                         tree_.interfaces().end());
    announcer_.at(clock_.nowUs(), [observer = observer_, arrived = std::move(arrived)] {
        for (const auto& entry : arrived)
            observer->interfaceArrived(entry);
    });
}

// Needs mutex_ held, and does nothing for a device that is away. Callbacks are only collected in
// completions, and the caller has to run them after releasing the mutex.
void Machine::unplugLocked(Device& device, Completions& completions) {
    if (!device.plugged)
        return;
    device.plugged = false;
    audio_.deviceLeft(device.name);
    // The owners may keep their handles, so each is marked dead, and later calls with it end as
    // NotConnected.
    for (const auto& weak : device.handles) {
        if (const auto handle = weak.lock()) {
            handle->alive = false;
            handle->inputReports.clear();
        }
    }
    device.handles.clear();
    removeRequests([&](const Request& request) { return &request.handle->device == &device; },
                   failure(IoStatus::NotConnected), completions);
    // Copied before the removal, so that comparing the lists afterwards shows which interfaces
    // went.
    const std::vector<DeviceInterface> before = tree_.interfaces();
    tree_.remove(device.node);
    device.node = 0;
    device.collectionPaths.clear();
    // Wakes requests stalled in controlRequest(), which then find their handle dead.
    deviceLeft_.notify_all();
    if (!observer_)
        return;
    // The generation and the removed interfaces are captured now, while the mutex is held, as the
    // device may be back before the news is delivered. The observer hears RemoveComplete first,
    // then of each interface.
    announcer_.at(clock_.nowUs(), [observer = observer_, &device, generation = device.generation,
                                   removed = missingFrom(before, tree_.interfaces())] {
        observer->handleEvent(PnpObserver::HandleEvent::RemoveComplete, device, generation);
        for (const auto& entry : removed)
            observer->interfaceRemoved(entry);
    });
}

// The callbacks of the ended requests have run when this returns, but the observer's news may
// still be waiting.
void Machine::unplug(Device& device) {
    Completions completions;
    {
        std::lock_guard lock(mutex_);
        unplugLocked(device, completions);
    }
    run(completions);
}

// The old description stays in place until the device returns, when it is replaced under the mutex
// just before plugging. The chip model carries on with its memory; attach() isn't called again.
void Machine::reEnumerate(Device& device, UsbDescription next, std::int64_t awayUs) {
    unplug(device);
    worker_.at(clock_.nowUs() + awayUs, [this, &device, next = std::move(next)]() mutable {
        std::lock_guard lock(mutex_);
        device.description = std::move(next);
        plugLocked(device);
    });
}

// Hands the report to each handle that is open for reading on the collection: its oldest waiting
// read completes, or the report is queued. A report from a device that has left is dropped.
void Machine::deliverInput(Device& device, std::size_t collection,
                           std::vector<std::uint8_t> report) {
    Completions completions;
    {
        std::lock_guard lock(mutex_);
        const HidCollectionDescription* target = device.collection(collection);
        if (!device.plugged || !target)
            return;
        const std::uint16_t length = target->capabilities.inputReportLength;
        if (length == 0) {
            device.violations.push_back("input report on a collection without input reports");
            return;
        }
        // Brings the report to the length the collection declares: for 64 bytes, a 3-byte report
        // gets 61 zeros, and a longer one is cut.
        report.resize(length);
        for (const auto& weak : device.handles) {
            const auto handle = weak.lock();
            if (!handle || handle->collection != collection || !handle->mode.read)
                continue;
            if (handle->pendingReads.empty()) {
                // The queue is bounded: when nobody reads, the oldest report makes room for the
                // newest.
                handle->inputReports.push_back(report);
                if (handle->inputReports.size() > HidHandle::inputQueueLength)
                    handle->inputReports.pop_front();
                continue;
            }
            // The request is there, because cancel() and removeRequests() take an ID out of both
            // lists together.
            auto entry = requests_.extract(handle->pendingReads.front());
            handle->pendingReads.pop_front();
            completions.push_back([callback = std::move(entry.mapped().callback), report] {
                callback({.transferred = report.size(), .data = report});
            });
        }
    }
    run(completions);
}

void Machine::addViolation(Device& device, std::string text) {
    std::lock_guard lock(mutex_);
    device.violations.push_back(std::move(text));
}

// Runs on the worker when the write's latency is over. A missing entry means the write was
// cancelled, closed or ended by unplugging, and the chip never sees it.
void Machine::processWrite(std::uint64_t request) {
    std::unique_lock lock(mutex_);
    auto entry = requests_.extract(request);
    if (entry.empty())
        return;
    lock.unlock();
    Request& write = entry.mapped();
    Device& device = write.handle->device;
    // Called without the mutex, because the chip's calls on its port take it. Input reports the
    // chip sends from here are delivered before the write completes.
    device.chip->outputReport(device, write.handle->collection, write.report);
    // Counted first: a device that leaves after this report has left when the write completes.
    countReport(device);
    write.callback({.transferred = write.report.size()});
}

// Completes a request with a fixed result after the delay, without asking the chip, unless
// something else has completed it by then.
void Machine::finishLater(std::int64_t delayUs, std::uint64_t request, IoResult result) {
    worker_.at(clock_.nowUs() + delayUs, [this, request, result = std::move(result)] {
        std::unique_lock lock(mutex_);
        auto entry = requests_.extract(request);
        lock.unlock();
        if (!entry.empty())
            entry.mapped().callback(result);
    });
}

// Passes the request to the worker and waits for the answer, so calling it from the worker would
// wait forever. Faults are taken on the caller's side, before the latency.
IoResult Machine::controlRequest(const std::shared_ptr<HidHandle>& handle,
                                 std::vector<std::uint8_t> report, Control control,
                                 std::uint64_t requester) {
    std::unique_lock lock(mutex_);
    if (!handle->alive)
        return failure(IoStatus::NotConnected);
    Device& device = handle->device;
    if (const auto fault = device.faults.take(RequestKind::Feature)) {
        // Refuse and Fail come out the same here: the caller is waiting anyway, and the error is
        // returned at once.
        if (fault->effect != Fault::Effect::Stall)
            return failure(IoStatus::InjectedError, fault->error);
        bool& cancelled = stalledRequesters_[requester];
        // The wait releases mutex_, so the device can leave or cancelStalledRequest() can set the
        // flag.
        deviceLeft_.wait(lock, [&] { return !handle->alive || cancelled; });
        // Read before erase(), which destroys the flag that cancelled refers to. If both happened,
        // Cancelled wins over NotConnected.
        const bool wasCancelled = cancelled;
        stalledRequesters_.erase(requester);
        return failure(wasCancelled ? IoStatus::Cancelled : IoStatus::NotConnected);
    }
    const std::int64_t due = clock_.nowUs() + device.latencyUs;
    lock.unlock();
    auto answer = std::make_shared<std::promise<IoResult>>();
    auto result = answer->get_future();
    worker_.at(due, [this, answer, handle, report = std::move(report), control] {
        answer->set_value(runControl(handle, report, control));
    });
    return result.get();
}

IoResult Machine::runControl(const std::shared_ptr<HidHandle>& handle,
                             std::vector<std::uint8_t> report, Control control) {
    {
        // Checked again, as the device may have left or the handle been closed during the latency.
        std::lock_guard lock(mutex_);
        if (!handle->alive)
            return failure(IoStatus::NotConnected);
    }
    Device& device = handle->device;
    ChipModel& chip = *device.chip;
    const std::size_t collection = handle->collection;
    // The chip fills report in place for the two reading requests, and the mutex is free for its
    // port calls.
    const bool answered =
        control == Control::SetFeature   ? chip.setFeature(device, collection, report)
        : control == Control::GetFeature ? chip.getFeature(device, collection, report)
                                         : chip.getInputReport(device, collection, report);
    // A request the chip turns down counts as a report too.
    countReport(device);
    if (!answered)
        return failure(IoStatus::DeviceFailure);
    const std::size_t size = report.size();
    return {.transferred = size, .data = std::move(report)};
}

// Applies the events tied to a number of reports. The count runs on across replugging and is
// compared for equality, so with a limit of 3 the third report unplugs the device and a later one
// doesn't do it again.
void Machine::countReport(Device& device) {
    Completions completions;
    {
        std::lock_guard lock(mutex_);
        ++device.reports;
        if (device.unplugAfterReports && device.reports == *device.unplugAfterReports)
            unplugLocked(device, completions);
        // Runs on its own queue, because requestRemoval() waits for the announcer and the
        // observer, which may in turn need the worker that is busy here.
        if (device.removalRequestAfterReports &&
            device.reports == *device.removalRequestAfterReports)
            removalRequester_.at(clock_.nowUs(),
                                 [this, name = device.name] { requestRemoval(name); });
    }
    run(completions);
}

// Handles dropped without close() have expired and don't count as open.
bool Machine::hasOpenHandles(const Device& device) const {
    return std::ranges::any_of(device.handles, [](const auto& weak) {
        const auto handle = weak.lock();
        return handle && handle->alive;
    });
}

// Needs mutex_ held. Takes the chosen requests out of requests_ and pendingReads and leaves their
// callbacks in completions, to be run once the mutex is free.
void Machine::removeRequests(const std::function<bool(const Request&)>& which, IoResult result,
                             Completions& completions) {
    for (auto it = requests_.begin(); it != requests_.end();) {
        if (!which(it->second)) {
            ++it;
            continue;
        }
        std::erase(it->second.handle->pendingReads, it->first);
        completions.push_back(
            [callback = std::move(it->second.callback), result] { callback(result); });
        // erase() returns the following entry, so the iterator isn't advanced a second time.
        it = requests_.erase(it);
    }
}

} // namespace sim
