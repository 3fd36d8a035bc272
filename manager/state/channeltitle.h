#pragma once

#include <QString>

namespace OXTGui {

// The display title of a channel: "name (symbol), unit", with the parts that
// are empty left out ("-, unit" when only the unit is known). It is also the
// key by which charts and live trends find a channel's curve.
QString formatChannelTitle(const QString &name, const QString &symbol, const QString &measure);

} // namespace OXTGui
