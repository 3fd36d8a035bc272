/*
 * Gives dialogs a shared life cycle: settings load once the event loop runs, the title gets its
 * width at each show, and finishing saves. The derived class fills the two slots with the window
 * geometry, kept in an INI file whose path comes from the virtual formName.
 */
#include "managerdialog.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QFontMetrics>
#include <QTimer>

#include "platform/folders.h"
#include "screenfit.h"

namespace OXTGui {

namespace {

const char kFormGroup[] = "Form";
const char kGeometryKey[] = "DialogGeometry";

} // namespace

CManagerDialog::CManagerDialog(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    // Both slots are virtual and run after construction, so the most derived
    // override runs.
    connect(this, &QDialog::finished, this, &CManagerDialog::slotFinished);
    // With this as the context object, the call is dropped if the dialog is destroyed before the
    // event loop reaches it.
    QTimer::singleShot(0, this, &CManagerDialog::slotLoadSettings);
}

void CManagerDialog::slotLoadSettings()
{
}

void CManagerDialog::showEvent(QShowEvent *event)
{
    keepWindowTitleWhole(this);
    QDialog::showEvent(event);
}

void keepWindowTitleWhole(QWidget *window)
{
    QFont font = window->font();
    font.setBold(true);
    // A bold font 16 pixels high gives 28, so the title's own width grows by 4 * 28 + 24 = 136
    // pixels.
    const int titleBar = QFontMetrics(font).height() + 12;
    // Never wider than the screen: a title longer than that is cut.
    const int needed = qMin(QFontMetrics(font).horizontalAdvance(window->windowTitle()) + 4 * titleBar + 24,
                            availableScreenArea(window).width());
    // An explicit minimum overrides the one the layout asks for, so the size hint is taken into
    // account to keep the contents from being squeezed. A minimum that is already wide enough is
    // left alone, so repeated shows add nothing.
    if (window->minimumWidth() < needed)
        window->setMinimumWidth(qMax(needed, window->minimumSizeHint().width()));
}

void CManagerDialog::slotFinished()
{
}

CManagerSavedGeometryDialog::CManagerSavedGeometryDialog(QWidget *parent, Qt::WindowFlags flags)
    : CManagerDialog(parent, flags)
{
}

QString CManagerSavedGeometryDialog::formSettingsPath(const QString &formName)
{
    return OXTPlatform::joinPath(OXTPlatform::managerFolder(QStringLiteral("ManagerSettings/FormsSettings")),
                                 formName);
}

QString CManagerSavedGeometryDialog::formName() const
{
    return QStringLiteral("ManagerSavedGeometryDialog");
}

void CManagerSavedGeometryDialog::slotLoadSettings()
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.beginGroup(QLatin1String(kFormGroup));
    // Without a saved value this is an empty array, and the dialog keeps the geometry it was built
    // with.
    const QVariant value = settings.value(QLatin1String(kGeometryKey), QByteArray());
    if (value.canConvert<QByteArray>()) {
        const QByteArray geometry = value.toByteArray();
        if (!geometry.isEmpty())
            restoreGeometryWithinScreen(this, geometry);
    }
    settings.endGroup();
}

void CManagerSavedGeometryDialog::slotFinished()
{
    const QString path = settingsPath();
    // Creates the folder for the first save; an existing one is left as it is.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(QLatin1String(kFormGroup));
    // Only this key is replaced, so other settings that a derived form keeps in the file survive.
    settings.setValue(QLatin1String(kGeometryKey), saveGeometry());
    settings.endGroup();
}

} // namespace OXTGui
