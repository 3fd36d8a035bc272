/*
 * Keeps a header view's layout in an INI file between runs: one function writes the bytes from
 * saveState, the other feeds them back to restoreState from the same group and key.
 */
#include "headerstate.h"

#include <QHeaderView>
#include <QSettings>

namespace OXTGui {

namespace {

const char kHeaderKey[] = "HeaderState";

} // namespace

bool restoreHeaderState(QHeaderView *header, const QString &settingsPath, const QString &group)
{
    QSettings settings(settingsPath, QSettings::IniFormat);
    settings.beginGroup(group);
    const QVariant state = settings.value(QLatin1String(kHeaderKey));
    if (!state.canConvert<QByteArray>() || state.toByteArray().isEmpty())
        return false;
    // restoreState can still refuse bytes it does not recognise, and that false goes to the
    // caller.
    return header->restoreState(state.toByteArray());
}

void saveHeaderState(const QHeaderView *header, const QString &settingsPath, const QString &group)
{
    QSettings settings(settingsPath, QSettings::IniFormat);
    settings.beginGroup(group);
    settings.setValue(QLatin1String(kHeaderKey), header->saveState());
}

} // namespace OXTGui
