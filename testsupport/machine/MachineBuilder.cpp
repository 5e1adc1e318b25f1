/*
 * Collects settings, devices, services and endpoints, and turns them into a machine by way of
 * scenario JSON. build(), install() and writeScenario() each call scenario() anew, so they see
 * what the builder holds at that moment. Later changes to the builder do not reach a machine
 * already built.
 */
#include "testsupport/machine/MachineBuilder.h"

#include "platform/simulated/MachineAccess.h"
#include "sim/scenario/Scenario.h"
#include "testsupport/machine/ScenarioWriter.h"

#include <QFile>
#include <QJsonDocument>

#include <stdexcept>

namespace testsupport {

MachineBuilder::MachineBuilder(double clockSpeed) {
    settings_.clockSpeed = clockSpeed;
}

DeviceEntry& MachineBuilder::add(DeviceEntry device) {
    devices_.push_back(std::move(device));
    return devices_.back();
}

DeviceEntry& MachineBuilder::device(const std::string& name) {
    // With duplicate names the device added first is returned.
    for (DeviceEntry& entry : devices_) {
        if (entry.setup.name == name)
            return entry;
    }
    throw std::out_of_range("no device " + name);
}

sim::ServiceSetup& MachineBuilder::addService(sim::ServiceSetup service) {
    // Adding another service may move the vector's elements, so the returned reference lasts only
    // until then. The same holds for endpoints.
    settings_.services.services.push_back(std::move(service));
    return settings_.services.services.back();
}

sim::EndpointSetup& MachineBuilder::addEndpoint(sim::EndpointSetup endpoint) {
    settings_.endpoints.push_back(std::move(endpoint));
    return settings_.endpoints.back();
}

QJsonObject MachineBuilder::scenario() const {
    return ScenarioWriter::write(settings_, devices_);
}

std::shared_ptr<sim::Machine> MachineBuilder::build() const {
    return sim::Scenario::build(scenario(), {});
}

std::shared_ptr<sim::Machine> MachineBuilder::install() const {
    auto machine = build();
    platform::simulated::MachineAccess::install(machine);
    return machine;
}

bool MachineBuilder::writeScenario(const QString& path) const {
    QFile file(path);
    const QByteArray json = QJsonDocument(scenario()).toJson();
    // The && keeps write() from running on a file that did not open, and a short write counts as
    // failure.
    return file.open(QIODevice::WriteOnly) && file.write(json) == json.size();
}

} // namespace testsupport
