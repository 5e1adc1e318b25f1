/*
 * Turns a scenario's chip config into a chip model: it gathers the accepted kind names, has the
 * JSON helper pick one, then compares the result with each chip in turn.
 */
#include "sim/chips/ChipCatalog.h"

#include "sim/chips/EchoRegisterChip.h"
#include "sim/chips/avnera/AvneraChip.h"
#include "sim/chips/conexant/ConexantChip.h"
#include "sim/chips/cx20805/Cx20805Chip.h"
#include "sim/scenario/JsonFields.h"

namespace sim {

std::unique_ptr<ChipModel> ChipCatalog::create(const QJsonObject& config) {
    const QString echo = QLatin1String(EchoRegisterChip::kind);
    const QString avnera = QLatin1String(AvneraChip::kind);
    const QString cx20805 = QLatin1String(Cx20805Chip::kind);
    QStringList kinds{echo, avnera, cx20805};
    for (const auto& conexant : ConexantFamily::kinds())
        kinds.append(QString::fromStdString(conexant));
    const QString kind = json::choice(config, QStringLiteral("kind"), kinds, echo);
    if (kind == avnera)
        return std::make_unique<AvneraChip>(config);
    if (kind == cx20805)
        return std::make_unique<Cx20805Chip>(config);
    if (const auto family = ConexantFamily::byKind(kind.toStdString()))
        return std::make_unique<ConexantChip>(*family, config);
    // Reached for the echo kind, also the fallback given to json::choice; a kind listed above
    // without its own branch would end here too.
    return std::make_unique<EchoRegisterChip>(config);
}

} // namespace sim
