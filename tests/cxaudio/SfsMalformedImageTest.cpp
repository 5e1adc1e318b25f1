// Images with faults: each is scanned to its end or refused, and says why in the log.

#include "cxaudio/core/StatusCode.h"
#include "cxaudio/sfs/SfsImageFile.h"
#include "testsupport/cxaudio/RecordingSinks.h"
#include "testsupport/files/TemporaryFile.h"
#include "tools/sfs-image/SfsImageBuilder.h"

#include <algorithm>
#include <functional>

using namespace cxaudio;

namespace {

using SfsMalformedImageTest = RecordingSinks;

// One faulty image and what the scan makes of it. A status of StatusOk with error lines means that
// the fault was reported and stepped over.
struct Malformed {
    const char* name;
    std::function<SfsBuiltImage()> build;
    std::int32_t status;
    // Texts of the error lines, one each, in order.
    std::vector<std::string> errors;
    // Texts that other lines of the log hold.
    std::vector<std::string> logged;
};

// A part of the line is enough, so the expected texts can leave out prefixes and line ends.
bool holds(const std::string& line, const std::string& text) {
    return line.find(text) != line.npos;
}

// No partitioned area is set at this version. The structures start at block 2, even with a single
// header, and the block numbers expected below count from there.
SfsImageBuilder version2() {
    return SfsImageBuilder(SfsLayout::Reno, 0x20000);
}

// One 30-block partition in blocks 2 to 31.
SfsImageBuilder version3() {
    SfsImageBuilder builder(SfsLayout::Hudson, 0x30000);
    builder.setPartitionedArea(2, 31);
    return builder;
}

// Each row sets one kind of fault, or the last valid value next to it. A structure that reaches
// beyond the image ends the scan with StatusInvalidFirmwareImage; an unexpected or surplus header
// is reported and the scan goes on.
TEST_F(SfsMalformedImageTest, EachFaultEndsTheScanOrIsSteppedOver) {
    const std::string beyond = "HandleImageFile: block length beyond the image";
    // The limits are tried from both sides. From block 2 of a 10-block image a CHUNK of 8 ends at
    // block 9 and is whole, while one of 9 is refused. A PADDING of 31 in a 32-block image would
    // end at block 32, one too far, yet a partial image may hold a PADDING of 500, since only its
    // first block is stored.
    const Malformed cases[] = {
        {"structures of length 0 move on one block each",
         [] {
             // A step of 0 would keep the scan at the same block forever. With one block for each
             // of the five structures from block 2 on, END is found at block 7, which shows that
             // none was skipped or read twice.
             return version2()
                 .addFile("ZERO", 0)
                 .addChunk(0)
                 .addImage(0)
                 .addBootloader(SfsBootloader::Rom, 0)
                 .addRaw("SFS@", 0, 1)
                 .addEnd()
                 .build(9);
         },
         StatusOk,
         {"Unexpected header found: 0x0 (0)"},
         {"END block: 0x7 (7)"}},
        {"a PADDING of length 0 in a full image moves on one block",
         [] { return version3().addPadding(0).addEnd().build(32); },
         StatusOk,
         {},
         {"PADDING block: 0x2 (2)", "END block: 0x3 (3)"}},
        {"a structure reaching the image's last block is whole",
         [] { return version2().addChunk(8).build(10); },
         StatusOk,
         {},
         {"CHUNK block: 0x2 (2)"}},
        {"a structure one block beyond the image",
         [] { return version2().addChunk(9).build(10); },
         StatusInvalidFirmwareImage,
         {beyond + ": 0x9 (9)"},
         {}},
        {"a FILE far beyond the image",
         [] { return version2().addFile("FAR_", 0xFFFF).build(10); },
         StatusInvalidFirmwareImage,
         {beyond + ": 0xFFFF (65535)"},
         {}},
        {"a PADDING beyond a full image",
         [] { return version3().addPadding(31).build(32); },
         StatusInvalidFirmwareImage,
         {beyond + ": 0x1F (31)"},
         {}},
        {"a partial image keeps only the first block of its long PADDING",
         [] { return version3().setSfsSize(40).addPaddingHead(500).addEnd().build(4); },
         StatusOk,
         {},
         {"END block: 0x3 (3)"}},
        {"an unexpected header beyond the image",
         [] { return version2().addRaw("SFSA", 50, 1).build(10); },
         StatusInvalidFirmwareImage,
         {beyond + ": 0x32 (50)"},
         {}},
        {"an ENCAPSULATION's content is walked, whatever its length",
         [] { return version2().addEncapsulation(500).addEnd().build(4); },
         StatusOk,
         {},
         {"END block: 0x3 (3)"}},
        {"unexpected headers are stepped over by their length",
         [] {
             // The second argument is the length the header states, the third the blocks it takes
             // in the image. Stepping by 2, 1, 3 and 1 leads from block 2 to 4, 5, 8 and 9, where
             // END is found.
             return version2()
                 .addRaw("SFS@", 2, 2)
                 .addRaw("SFSA", 1, 1)
                 .addRaw("SFSG", 3, 3)
                 .addRaw("SFSN", 1, 1)
                 .addEnd()
                 .build(12);
         },
         StatusOk,
         {"HandleImageFile: Unexpected header found: 0x2 (2)", "Unexpected header found: 0x1 (1)",
          "Unexpected header found: 0x3 (3)", "Unexpected header found: 0x1 (1)"},
         {"SFS:  HandleImageFile: MAGIC: SFS@\r\n", "MAGIC: SFSA", "MAGIC: SFSG", "MAGIC: SFSN",
          "END block: 0x9 (9)"}},
        {"a third header is stepped over",
         [] { return version2().addRaw("SFSE", 2, 2).addEnd().build(6); },
         StatusOk,
         {"HandleImageFile: More than 2 headers found"},
         {"HandleImageFile: HEADER block: 0x2 (2)", "END block: 0x4 (4)"}},
        {"a file system larger than any flash",
         [] { return version2().setSfsSize(4097).build(4); },
         StatusInvalidFirmwareImage,
         {"SFS size beyond the largest flash: 0x1001 (4097)"},
         {}},
        {"a partitioned area that ends before it starts",
         [] { return version3().setPartitionedArea(20, 10).build(32); },
         StatusInvalidFirmwareImage,
         {"partitioned area outside the flash: 0x14 (20) -> 0xA (10)"},
         {}},
        {"a partitioned area beyond the largest flash",
         [] { return version3().setPartitionedArea(2, 4096).build(32); },
         StatusInvalidFirmwareImage,
         {"partitioned area outside the flash"},
         {}},
    };
    for (const Malformed& c : cases) {
        SCOPED_TRACE(c.name);
        // The sinks collect lines over the whole test. Without clearing them, a row would count
        // the errors of the rows before it and could find its texts in their log.
        logSink.lines.clear();
        errorSink.lines.clear();
        const TemporaryFile file(c.build().bytes);
        // No record is asked for: the scan has to work without one, and the log alone shows what
        // it found. A wrong status does not end the row, so the log is still compared.
        EXPECT_EQ(HandleImageFile(file.widePath(), nullptr), c.status);
        // The loop below reads the error lines by index, so the number has to be right first. An
        // error line too many fails here as well.
        ASSERT_EQ(errorSink.lines.size(), c.errors.size());
        for (std::size_t i = 0; i < c.errors.size(); ++i)
            EXPECT_TRUE(holds(errorSink.lines[i], c.errors[i])) << errorSink.lines[i];
        // Unlike the errors, these texts may stand in any line and in any order, among lines that
        // the row does not name.
        for (const std::string& text : c.logged) {
            EXPECT_TRUE(std::any_of(logSink.lines.begin(), logSink.lines.end(),
                                    [&](const std::string& line) { return holds(line, text); }))
                << text;
        }
    }
}

} // namespace
