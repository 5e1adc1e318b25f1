/*
 * Builds an AvneraChip when the configuration's kind asks for it and an EchoRegisterChip
 * otherwise, handing the whole configuration on to the chosen model.
 */
#include "sim/ChipCatalog.h"

#include "sim/AvneraChip.h"
#include "sim/EchoRegisterChip.h"
#include "sim/JsonFields.h"

namespace sim {

std::unique_ptr<ChipModel> ChipCatalog::create(const QJsonObject& config) {
    const QString echo = QLatin1String(EchoRegisterChip::kind);
    const QString avnera = QLatin1String(AvneraChip::kind);
    const QString kind = json::choice(config, QStringLiteral("kind"), {echo, avnera}, echo);
    if (kind == avnera)
        return std::make_unique<AvneraChip>(config);
    return std::make_unique<EchoRegisterChip>(config);
}

} // namespace sim
