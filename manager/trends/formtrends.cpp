/*
 * Shows a CTrendsGrid in a dialog and puts off reading its stored settings until the first cell
 * has a connection. The constructor builds a default one-cell grid and starts a single-shot timer.
 * Each timeout either arms the timer again or calls slotLoadSettings, which replaces the default
 * grid with the stored one and sets m_settingsLoaded. That flag also decides whether slotFinished
 * may write the grid back.
 */
#include "formtrends.h"

#include <QCoreApplication>
#include <QTimer>
#include <QVBoxLayout>

#include "trends/trendsgrid.h"
#include "trends/trendswidget.h"
#include "trends/trendwatches.h"
#include "widgets/screenfit.h"

namespace OXTGui {

CFormTrends::CFormTrends(QWidget *parent, Qt::WindowFlags flags)
    : CManagerSavedGeometryDialog(parent, flags)
{
    setObjectName(QStringLiteral("DialogTrends"));
    resizeWithinScreen(this, QSize(1024, 400));
    setMinimumSize(900, 400);
    setWindowTitle(QCoreApplication::translate("DialogTrends", "Trends"));
    m_grid = new CTrendsGrid(this, QSize(1002, 369), QSize(400, 150), true);
    QMargins margins = m_grid->form().verticalLayout->contentsMargins();
    margins.setTop(0);
    m_grid->form().verticalLayout->setContentsMargins(margins);
    m_grid->buildDefaultGrid();
    // The first cell announces nothing until the settings are loaded.
    if (CTrendsWidget *first = m_grid->trendsCells().value(0, nullptr))
        disconnect(first, &CTrendSourceSelection::signalTrendsChanged, m_grid->registry(),
                   &CTrendWatchRegistry::slotTrendsWidgetTrendsChanged);
    m_firstConnectionWatcher = new QTimer(this);
    m_firstConnectionWatcher->setInterval(100);
    m_firstConnectionWatcher->setSingleShot(true);
    connect(m_firstConnectionWatcher, &QTimer::timeout, this, &CFormTrends::slotFirstConnectionWathcerTimeout);
    m_firstConnectionWatcher->start();
}

// The grid is a child of this dialog, yet it is deleted here, while the dialog's layouts still
// exist: its teardown may have to put a full-screen cell back into them.
CFormTrends::~CFormTrends()
{
    // Every watch is released (the server hears "removed") before the cells go.
    delete m_grid;
    m_grid = nullptr;
}

QString CFormTrends::formName() const
{
    return QStringLiteral("FormTrends");
}

void CFormTrends::slotFirstConnectionWathcerTimeout()
{
    const CTrendsWidget *first = m_grid->trendsCells().value(0, nullptr);
    if (!first || first->connectionGuid().isNull() || m_settingsLoaded) {
        m_firstConnectionWatcher->start();
        return;
    }
    // slotLoadSettings returns at once while the timer is active, so the timer has to be stopped
    // first.
    m_firstConnectionWatcher->stop();
    slotLoadSettings();
}

void CFormTrends::slotLoadSettings()
{
    // A call that comes too early skips the base class's loading as well; the timeout makes the
    // full call later.
    if (m_firstConnectionWatcher->isActive() || m_settingsLoaded)
        return;
    CManagerSavedGeometryDialog::slotLoadSettings();
    m_grid->loadSettings(settingsPath());
    m_settingsLoaded = true;
}

void CFormTrends::slotFinished()
{
    CManagerSavedGeometryDialog::slotFinished();
    // Before its settings were read the grid is only the default one: the
    // stored grid is kept.
    if (m_settingsLoaded)
        m_grid->saveSettings(settingsPath());
}

} // namespace OXTGui
