#include "trendstabwidget.h"

#include <QCoreApplication>

#include "connectionholder.h"
#include "platform/folders.h"
#include "trends/trendsgrid.h"
#include "trends/trendswidget.h"
#include "trends/trendwatches.h"

namespace OXTGui {

CTrendsTabWidget::CTrendsTabWidget(bool loadNow, QWidget *parent)
    : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CTrendsTabWidget"));
    resize(400, 300);
    setWindowTitle(QCoreApplication::translate("CTrendsTabWidget", "Form"));
    OXTClient::CClientConnectionHolder::instance();
    // The cells have no least width of their own, only that of their header
    // and chart, whose legend gives way: a grid of them fits the tab.
    m_grid = new CTrendsGrid(this, QSize(378, 260), QSize(0, 150), false);
    if (loadNow) {
        loadSettings(false);
        return;
    }
    m_grid->buildDefaultGrid();
    connectShowChannel();
}

CTrendsTabWidget::~CTrendsTabWidget()
{
    // The grid releases its watches before its cells go.
    delete m_grid;
    m_grid = nullptr;
}

QString CTrendsTabWidget::settingsPath()
{
    return OXTPlatform::joinPath(OXTPlatform::managerFolder(QStringLiteral("ManagerSettings")),
                                 QStringLiteral("TabTrendsWidget"));
}

void CTrendsTabWidget::connectShowChannel()
{
    if (CTrendsWidget *first = m_grid->trendsCells().value(0, nullptr))
        connect(this, &CTrendsTabWidget::signalShowChannel, first, &CTrendsWidget::slotShowChannel);
}

void CTrendsTabWidget::loadSettings(bool rebuild)
{
    Q_UNUSED(rebuild) // the grid is always built anew from the file
    m_grid->registry()->setShownChannelName(m_showChannelPending ? m_showChannelName : QString());
    m_grid->loadSettings(settingsPath());
    m_grid->registry()->setShownChannelName(QString());
    connectShowChannel();
    if (m_showChannelPending)
        emit signalShowChannel(m_showChannelBrigadeName, m_showChannelConnectionName);
    m_showChannelPending = false;
}

void CTrendsTabWidget::saveSettings()
{
    m_grid->saveSettings(settingsPath());
}

void CTrendsTabWidget::accept()
{
}

void CTrendsTabWidget::slotShowChannel(QString connectionName, QString brigadeName, QString channelName)
{
    m_showChannelConnectionName = connectionName;
    m_showChannelBrigadeName = brigadeName;
    m_showChannelName = channelName;
    m_showChannelPending = true;
}

void CTrendsTabWidget::closeEvent(QCloseEvent *event)
{
    Q_UNUSED(event)
}

} // namespace OXTGui
