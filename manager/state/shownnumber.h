#pragma once

#include <QString>

namespace OXTCore {
class COXTBaseChannel;
}

namespace OXTGui {

// Every number the manager shows (cells, chips, tooltips, chart titles,
// dialogs) is written by this one function, in the program's locale: "13,2"
// in the Russian program, "13.2" in the English one, with no group
// separator. Files the manager writes keep their own fixed form.
QString shownNumber(double value, char format = 'g', int precision = 6);

// A channel's number with the channel's own decimals (a KVT-80 channel's
// Point, kept within what a shown value can have): "3.10" and "29.0" as the
// instrument means them, fixed, or in the exponent form once its integer
// part is longer than a double's digits. Cells, chips, tooltips and chart
// titles of a channel all write its values so.
QString shownChannelNumber(double value, int point);
// A channel's value so, or "-" without a defined value.
QString shownChannelValue(const OXTCore::COXTBaseChannel *channel);

} // namespace OXTGui
