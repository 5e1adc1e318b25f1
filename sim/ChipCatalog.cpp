#include "sim/ChipCatalog.h"

#include "sim/AvneraChip.h"
#include "sim/EchoRegisterChip.h"
#include "sim/ScenarioError.h"

namespace sim {

std::unique_ptr<ChipModel> ChipCatalog::create(const QJsonObject& config) {
    const QString kind = config.value(QStringLiteral("kind")).toString(EchoRegisterChip::kind);
    if (kind == QLatin1String(EchoRegisterChip::kind))
        return std::make_unique<EchoRegisterChip>(config);
    if (kind == QLatin1String(AvneraChip::kind))
        return std::make_unique<AvneraChip>(config);
    throw ScenarioError("unknown chip kind \"" + kind.toStdString() + "\"");
}

} // namespace sim
