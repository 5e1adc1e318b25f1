/*
 * Gathers the state of a machine into one JSON object and writes it to a file if one was named.
 * Chip states come first, through a job on the worker thread, since chips may be touched only
 * there. The device fields are then read under the device lock, and the services and audio
 * endpoints add their own state.
 */
#include "sim/machine/FinalStateWriter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <future>
#include <stdexcept>

namespace sim {
namespace {

QJsonArray texts(const std::vector<std::string>& lines) {
    QJsonArray array;
    for (const auto& line : lines)
        array.append(QString::fromStdString(line));
    return array;
}

QJsonArray plugHistory(const Device& device) {
    QJsonArray history;
    // Divided as a double to keep fractions of a millisecond: 1500 microseconds become 1.5.
    for (const auto& [atUs, arrived] : device.plugHistory)
        history.append(QJsonObject{{QStringLiteral("atMs"), static_cast<double>(atUs) / 1000},
                                   {QStringLiteral("event"),
                                    arrived ? QStringLiteral("arrived") : QStringLiteral("left")}});
    return history;
}

qint64 microseconds(std::chrono::steady_clock::duration duration) {
    // The cast drops what is below a microsecond: 1999 nanoseconds give 1.
    return std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
}

} // namespace

FinalStateWriter::FinalStateWriter(std::string stateFile, const Clock& clock,
                                   const DeviceList& devices, MachineWorker& worker,
                                   const ServiceManager& services, const AudioEndpoints& audio)
    : stateFile_(std::move(stateFile))
    , clock_(clock)
    , devices_(devices)
    , worker_(worker)
    , services_(services)
    , audio_(audio) {}

QJsonObject FinalStateWriter::state() const {
    // A promise cannot be copied; sharing it keeps the lambda copyable and the promise alive until
    // the job is done with it.
    auto chips = std::make_shared<std::promise<std::vector<QJsonObject>>>();
    auto answer = chips->get_future();
    worker_.at(clock_.nowUs(), [this, chips] {
        std::vector<QJsonObject> states;
        for (const auto& device : devices_.all())
            states.push_back(device->chip->state());
        chips->set_value(std::move(states));
    });
    // Waits for the worker before taking the device lock: with the lock held, a worker that needs
    // it for an earlier task would never reach this job, and both would hang. On the worker thread
    // itself the wait would never end.
    const auto states = answer.get();
    std::lock_guard lock(devices_.mutex());
    QJsonArray devices;
    // Chip states are paired with devices by index, as the job walked the same list in the same
    // order.
    for (std::size_t i = 0; i < devices_.all().size(); ++i) {
        const Device& device = *devices_.all()[i];
        devices.append(QJsonObject{
            {QStringLiteral("name"), QString::fromStdString(device.name)},
            {QStringLiteral("plugged"), device.plugged},
            {QStringLiteral("plugHistory"), plugHistory(device)},
            {QStringLiteral("vendorId"), device.description.vendorId},
            {QStringLiteral("productId"), device.description.productId},
            {QStringLiteral("hub"), device.location.hub},
            {QStringLiteral("port"), device.location.port},
            {QStringLiteral("reports"), static_cast<qint64>(device.reports)},
            {QStringLiteral("reportSpanUs"),
             microseconds(device.lastReportAt - device.firstReportAt)},
            {QStringLiteral("lateUs"), microseconds(device.lateBy)},
            {QStringLiteral("stalledRequests"), static_cast<qint64>(device.stalledRequests)},
            {QStringLiteral("violations"), texts(device.violations)},
            {QStringLiteral("removalRequests"), texts(device.removalRequests)},
            {QStringLiteral("chip"), states[i]}});
    }
    return {{QStringLiteral("devices"), devices},
            {QStringLiteral("services"), services_.state()},
            {QStringLiteral("audio"), audio_.state()}};
}

// Calls state(), so it must not run on the worker either. The state is gathered only after the
// file has opened, and a failed open or a negative write result throws.
void FinalStateWriter::write() const {
    if (stateFile_.empty())
        return;
    QFile file(QString::fromStdString(stateFile_));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(QJsonDocument(state()).toJson()) < 0)
        throw std::runtime_error("cannot write the machine's state to " + stateFile_);
}

} // namespace sim
