/*
 * Runs sonoflash.exe with one command line per case and checks the exit code it ends with. A case
 * holds its options as a template: the test body puts the host device's options in front when
 * asked and fills in the paths. One more test checks that the help text names both server options.
 */
#include "tests/windows/WindowsProgram.h"

namespace {

struct CommandLine {
    // Also ends the test's name, so it has to be unique and free of spaces and punctuation.
    const char* name;
    // Options besides the host device's; PACKAGE and FOLDER stand for the package and the test's
    // folder.
    QStringList options;
    bool withHostTarget;
    // Windows keeps all 32 bits of an exit code: -1 and -2 stay negative.
    int exitCode;
};

// GoogleTest finds this through the parameter's type and prints the name instead of the raw bytes.
void PrintTo(const CommandLine& commandLine, std::ostream* out) {
    *out << commandLine.name;
}

class CommandLines : public WindowsProgram, public testing::WithParamInterface<CommandLine> {};

TEST_P(CommandLines, EndTheProgramWithTheirExitCode) {
    const CommandLine& p = GetParam();
    QStringList arguments = p.withHostTarget ? hostTarget() : QStringList();
    // The cases are built before any fixture has a folder, so the paths can only be filled in
    // here. Only a whole argument counts as a placeholder.
    for (const QString& option : p.options)
        arguments << (option == "PACKAGE"  ? packagePath
                      : option == "FOLDER" ? folder.path()
                                           : option);
    const ProgramRun program = run("sonoflash.exe", arguments);
    ASSERT_TRUE(program.finished);
    EXPECT_EQ(program.exitCode, p.exitCode) << program.errors.toStdString();
}

// A command line that cannot be parsed is expected to give 1; one that parses but lacks something
// usable gives -1.
INSTANTIATE_TEST_SUITE_P(
    , CommandLines,
    testing::Values(CommandLine{"Help", {"-help"}, false, 0},
                    CommandLine{"UnknownOption", {"-firmware", "PACKAGE", "-bogus", "1"}, true, 1},
                    CommandLine{"OptionWithoutValue", {"-firmware"}, true, 1},
                    CommandLine{"NoTarget", {"-firmware", "PACKAGE"}, false, -1},
                    CommandLine{"NoFirmware", {}, true, -1},
                    CommandLine{"FirmwareIsAFolder", {"-firmware", "FOLDER"}, true, -1},
                    CommandLine{"VendorIdNotHexadecimal",
                                {"-firmware", "PACKAGE", "-orvaneVendorId", "zz"},
                                true,
                                -1},
                    // Named pipes: no server of that name to connect to within a few seconds.
                    CommandLine{"NoCommandServer",
                                {"-firmware", "PACKAGE", "-ruvoserver-id", "sonoflash-none"},
                                true,
                                -1}),
    [](const auto& info) { return info.param.name; });

// Asks with two dashes where the Help case above uses one.
TEST_F(WindowsProgram, HelpNamesTheOptions) {
    const ProgramRun program = run("sonoflash.exe", {"--help"});
    ASSERT_TRUE(program.finished);
    EXPECT_TRUE(program.output.contains("-ruvoserver-id")) << program.output.toStdString();
    EXPECT_TRUE(program.output.contains("-updserver-id")) << program.output.toStdString();
}

} // namespace
