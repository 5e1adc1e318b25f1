#include "sim/chips/ChipPort.h"
#include "sim/chips/ChipModel.h"
#include "sim/machine/Machine.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

sim::UsbDescription headset(std::uint16_t productId) {
    sim::UsbDescription description;
    description.vendorId = 0x3F2A;
    description.productId = productId;
    description.interfaces = {
        {.collections = {{.capabilities = {.inputReportLength = 3, .outputReportLength = 3}}}}};
    return description;
}

// A chip that takes output reports only: it stalls every control request.
class OutputOnlyChip : public sim::ChipModel {
public:
    bool setFeature(sim::ChipPort&, std::size_t, std::span<const std::uint8_t>) override {
        return false;
    }
    bool getFeature(sim::ChipPort&, std::size_t, std::span<std::uint8_t>) override { return false; }
    bool getInputReport(sim::ChipPort&, std::size_t, std::span<std::uint8_t>) override {
        return false;
    }
    QJsonObject state() const override { return {}; }
};

// A chip that answers a report after a while, and on command 0x0A goes into a bootloader that
// comes back under another product ID; it treats anything else as a protocol violation.
class BootloaderChip : public OutputOnlyChip {
public:
    void outputReport(sim::ChipPort& port, std::size_t collection,
                      std::span<const std::uint8_t> report) override {
        if (report[1] == 0x0A) {
            port.reEnumerate(headset(0x0100), 500ms);
            return;
        }
        if (report[1] != 0x01) {
            port.violation("unknown command");
            return;
        }
        port.after(3ms, [&port, collection] { port.sendInputReport(collection, {1, 0x81}); });
    }
};

// A chip that tells when it took an output report and holds the worker until it is let go, so
// that the test can act while the write's completion waits on the worker.
class HoldingChip : public OutputOnlyChip {
public:
    HoldingChip(std::promise<void>& taken, std::shared_future<void> letGo,
                std::promise<void>& destroyed)
        : taken_(taken)
        , letGo_(std::move(letGo))
        , destroyed_(destroyed) {}
    ~HoldingChip() override { destroyed_.set_value(); }
    HoldingChip(const HoldingChip&) = delete;
    HoldingChip& operator=(const HoldingChip&) = delete;

    void outputReport(sim::ChipPort&, std::size_t, std::span<const std::uint8_t>) override {
        taken_.set_value();
        letGo_.wait();
    }

private:
    std::promise<void>& taken_;
    std::shared_future<void> letGo_;
    std::promise<void>& destroyed_;
};

class ChipPort : public testing::Test {
protected:
    void SetUp() override {
        machine.addDevice({.name = "headset",
                           .description = headset(0x0A4F),
                           .chip = std::make_unique<BootloaderChip>()});
    }
    std::shared_ptr<sim::HidHandle> open() {
        const auto tree = machine.deviceTree();
        const auto hid = std::ranges::find(tree.interfaces(), sim::hidInterfaceClass,
                                           &sim::DeviceInterface::interfaceClass);
        return hid == tree.interfaces().end()
                   ? nullptr
                   : machine.open(hid->path, {true, true, true, true}).handle;
    }
    sim::IoResult send(const std::shared_ptr<sim::HidHandle>& handle, std::uint8_t command) {
        std::promise<sim::IoResult> done;
        machine.write(handle, {1, command, 0},
                      [&](sim::IoResult result) { done.set_value(result); });
        return done.get_future().get();
    }

    sim::Machine machine{{.clockSpeed = 100}};
};

TEST_F(ChipPort, AnswersComeLaterOnTheMachineClock) {
    const auto handle = open();
    std::promise<sim::IoResult> answer;
    machine.read(handle, [&](sim::IoResult result) { answer.set_value(result); });
    const std::int64_t sent = machine.clock().nowUs();
    EXPECT_EQ(send(handle, 0x01).status, sim::IoStatus::Success);
    const sim::IoResult result = answer.get_future().get();
    EXPECT_GE(machine.clock().nowUs() - sent, 3000);
    EXPECT_EQ(result.data, (std::vector<std::uint8_t>{1, 0x81, 0}));
}

TEST_F(ChipPort, AChipReEnumeratesUnderItsNewIdentityAfterItsDelay) {
    const auto handle = open();
    // Taken before the command, so that a slow test machine cannot shorten the delay measured.
    const std::int64_t start = machine.clock().nowUs();
    send(handle, 0x0A);
    EXPECT_FALSE(machine.findInstance(L"USB\\VID_3F2A&PID_0A4F\\5&1A2B0001&0&1"));
    while (!machine.findInstance(L"USB\\VID_3F2A&PID_0100\\5&1A2B0001&0&1"))
        machine.clock().sleepUntil(machine.clock().nowUs() + 10'000);
    EXPECT_GE(machine.clock().nowUs() - start, 500'000);
    EXPECT_FALSE(handle->alive);
}

TEST_F(ChipPort, AChipComesBackAtThePortItLeft) {
    const auto before = machine.findInstance(L"USB\\VID_3F2A&PID_0A4F\\5&1A2B0001&0&1");
    ASSERT_TRUE(before);
    send(open(), 0x0A);
    std::optional<sim::DeviceNode> after;
    while (!(after = machine.findInstance(L"USB\\VID_3F2A&PID_0100\\5&1A2B0001&0&1")))
        machine.clock().sleepUntil(machine.clock().nowUs() + 10'000);
    EXPECT_EQ(after->parent, before->parent);
    EXPECT_EQ(after->locationPaths, before->locationPaths);
    EXPECT_EQ(after->locationPaths.at(0), L"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)");
}

TEST_F(ChipPort, ViolationsArePartOfTheFinalState) {
    send(open(), 0x7F);
    const QJsonObject state = machine.finalState();
    const QJsonValue device = state.value(QStringLiteral("devices"))[0];
    EXPECT_EQ(device["violations"][0].toString(), QStringLiteral("unknown command"));
    EXPECT_EQ(device["reports"].toInt(), 1);
}

// A chip that takes every report at once but command 0x02: once told, it dawdles over that for
// 5 ms of real time, so that a report queued behind it is taken up late.
class DawdlingChip : public OutputOnlyChip {
public:
    explicit DawdlingChip(std::shared_future<void> told)
        : told_(std::move(told)) {}

    void outputReport(sim::ChipPort&, std::size_t, std::span<const std::uint8_t> report) override {
        if (report[1] != 0x02)
            return;
        told_.wait();
        std::this_thread::sleep_for(5ms);
    }

private:
    std::shared_future<void> told_;
};

// A device that takes 20 ms of machine time (0.2 ms of real time) for each report.
class SlowChipPort : public ChipPort {
protected:
    static constexpr std::int64_t latencyUs = 20'000;
    static constexpr double realLatencyUs = latencyUs / 100.0;

    void SetUp() override {
        machine.addDevice({.name = "headset",
                           .description = headset(0x0A4F),
                           .chip = std::make_unique<DawdlingChip>(told.get_future().share()),
                           .latencyUs = latencyUs});
    }
    double finalStateUs(const char* field) {
        const QJsonValue device = machine.finalState().value(QStringLiteral("devices"))[0];
        return device[QLatin1String(field)].toDouble(-1);
    }

    std::promise<void> told;
};

// The span is real time: it lies within the time the reports took to send, and holds each
// later report's latency at the clock's speed; none of the reports sent one after the other
// waited behind another, so their lateness is the worker's alone.
TEST_F(SlowChipPort, TheFinalStateTellsTheRealTimeFromTheFirstReportToTheLast) {
    const auto handle = open();
    EXPECT_EQ(finalStateUs("reportSpanUs"), 0);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(send(handle, 0x01).status, sim::IoStatus::Success);
    const auto sent =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(finalStateUs("reportSpanUs"), 2 * realLatencyUs);
    EXPECT_LE(finalStateUs("reportSpanUs"), sent.count());
    EXPECT_LE(finalStateUs("lateUs"), sent.count() - 3 * realLatencyUs);
}

TEST_F(SlowChipPort, AReportQueuedBehindASlowOneIsTakenUpLate) {
    const auto handle = open();
    std::promise<void> first;
    std::promise<void> second;
    machine.write(handle, {1, 2, 0}, [&](sim::IoResult) { first.set_value(); });
    machine.write(handle, {1, 1, 0}, [&](sim::IoResult) { second.set_value(); });
    // The chip dawdles from now on, so the second report waits at least 5 ms past its latency.
    told.set_value();
    first.get_future().wait();
    second.get_future().wait();
    EXPECT_GE(finalStateUs("lateUs"), 5000 - realLatencyUs);
}

// As an opened device file does, the write's completion holds the machine; once everything
// else let go of it, its last reference goes on the machine's worker.
TEST(MachineLifetime, TheLastReferenceMayGoOnTheMachinesWorker) {
    std::promise<void> taken;
    std::promise<void> letGo;
    std::promise<void> destroyed;
    auto machine = sim::Machine::create({.clockSpeed = 100});
    machine->addDevice(
        {.name = "headset",
         .description = headset(0x0A4F),
         .chip = std::make_unique<HoldingChip>(taken, letGo.get_future().share(), destroyed)});
    const auto tree = machine->deviceTree();
    const auto hid = std::ranges::find(tree.interfaces(), sim::hidInterfaceClass,
                                       &sim::DeviceInterface::interfaceClass);
    ASSERT_NE(hid, tree.interfaces().end());
    auto handle = machine->open(hid->path, {true, true, true, true}).handle;
    ASSERT_TRUE(handle);
    machine->write(handle, {1, 2, 3}, [machine](sim::IoResult) {});
    taken.get_future().wait();
    handle.reset();
    machine.reset();
    letGo.set_value();
    destroyed.get_future().wait();
}

} // namespace
