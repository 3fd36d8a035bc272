#pragma once

#include <QString>

namespace OXTGui {

// Every number the manager shows (cells, chips, tooltips, chart titles,
// dialogs) is written by this one function, in the program's locale: "13,2"
// in the Russian program, "13.2" in the English one, with no group
// separator. Files the manager writes keep their own fixed form.
QString shownNumber(double value, char format = 'g', int precision = 6);

} // namespace OXTGui
