/*
 * Runs nm over the built executable and checks that its dynamic symbol table defines a fixed list
 * of demangled names for two classes. The helper gathers the whole table once, and the test then
 * looks up name after name in it.
 */
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The dynamic symbols the executable defines, demangled, one name a line.
QStringList exportedSymbols() {
    QProcess nm;
    nm.start(NM_EXECUTABLE, {"--dynamic", "--defined-only", "--demangle", "--format=just-symbols",
                             SONOFLASH_EXECUTABLE});
    // A tool that does not start, runs past 30 seconds or exits with an error gives an empty list,
    // which the test's first assertion catches before the names are looked up.
    if (!nm.waitForFinished(30000) || nm.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(nm.readAllStandardOutput()).split('\n');
}

TEST(ExportedSymbols, CoverTheDetectorAndItsListener) {
    const QStringList symbols = exportedSymbols();
    ASSERT_FALSE(symbols.isEmpty());
    // Whole lines are compared, parameter types included, so a changed signature fails just as a
    // missing function does; the streamed name tells which one.
    for (const char* name : {
             "DeviceDetector::DeviceDetector()",
             "DeviceDetector::DeviceDetector(DeviceDetector const&)",
             "DeviceDetector::~DeviceDetector()",
             "DeviceDetector::operator=(DeviceDetector const&)",
             "vtable for DeviceDetector",
             "DeviceDetector::Create()",
             "DeviceDetector::Destroy(DeviceDetector*)",
             "DeviceDetector::Subscribe(DeviceDetectorListener*, DeviceIdInfo*, unsigned int)",
             "DeviceDetector::Unsubscribe()",
             "DeviceDetector::OpenDevice(DeviceInstance const*, int, int, void*, unsigned long)",
             "DeviceDetector::CloseDevice(void*)",
             "DeviceDetectorListener::DeviceDetectorListener()",
             "DeviceDetectorListener::DeviceDetectorListener(DeviceDetectorListener const&)",
             "DeviceDetectorListener::operator=(DeviceDetectorListener const&)",
             "vtable for DeviceDetectorListener",
             "DeviceDetectorListener::OnDeviceArrival(DeviceInstance*)",
             "DeviceDetectorListener::OnDeviceRemoval(DeviceInstance*)",
             "DeviceDetectorListener::OnDeviceHandleChange(DeviceInstance*, void*, void*)",
             "DeviceDetectorListener::OnDeviceEnumerationComplete(unsigned int)",
         })
        EXPECT_TRUE(symbols.contains(name)) << name;
}

} // namespace
