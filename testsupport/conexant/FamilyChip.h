#pragma once

#include "testsupport/conexant/ConexantMachine.h"
#include "testsupport/machine/ConexantChipSetup.h"
#include "testsupport/machine/Devices.h"
#include "testsupport/machine/ScenarioWriter.h"

#include <cstdint>

// The device of a simulated Conexant chip as the library's tests connect it: the family's
// report lengths and signature, the chip as `setup` gives it.
inline conexant_machine::HidDevice
familyDevice(const testsupport::ConexantChipSetup& setup,
             std::uint16_t vendorId = testsupport::orvaneVendorId,
             std::uint16_t productId = testsupport::headsetProductId) {
    const bool likeCx20562 = setup.kind == "cx2070x" &&
                             vendorId == testsupport::likeCx20562VendorId &&
                             productId == testsupport::likeCx20562ProductId;
    const auto presentation = testsupport::conexantPresentation(setup.kind, likeCx20562);
    return {"headset",
            vendorId,
            productId,
            presentation.inputReportLength,
            presentation.outputReportLength,
            presentation.signature,
            testsupport::ScenarioWriter::conexantChip(setup)};
}
