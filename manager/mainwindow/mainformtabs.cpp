// The main window's four tabs and the devices tab's bar.

#include "mainformtabs.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTimer>

#include "clientconnection.h"
#include "connectionholder.h"
#include "mainform.h"
#include "mainformui.h"
#include "mirrorlocker.h"
#include "model/stuff.h"
#include "model/system.h"
#include "widgets/clikingslider.h"
#include "widgets/combowidth.h"
#include "widgets/subdivisionitems.h"
#include "widgets/treecombobox.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;

namespace {

// The filter is made wide enough for a name this long; a longer one shows
// cut, whole in the filter's tooltip.
constexpr int kFilterCharacters = 40;

void makeCheckable(QStandardItem *item)
{
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState(Qt::Unchecked);
}

} // namespace

CMainFormTabs::CMainFormTabs(COXTManagerMainForm *window, SMainFormUi *ui)
    : QObject(window)
    , m_window(window)
    , m_ui(ui)
{
}

QWidget *CMainFormTabs::page(ETab tab) const
{
    switch (tab) {
    case DevicesTab:
        return m_ui->tabDevicesConnections;
    case MapTab:
        return m_ui->tabMap;
    case ArchiveTab:
        return m_ui->tabArchive;
    case TrendsTab:
        return m_ui->tabTrends;
    }
    return nullptr;
}

bool CMainFormTabs::isShown(ETab tab) const
{
    return m_ui->tabWidgetMain->indexOf(page(tab)) >= 0;
}

void CMainFormTabs::show(ETab tab, const QString &iconPath, const QString &title)
{
    m_ui->tabWidgetMain->addTab(page(tab), QIcon(iconPath), title);
    m_indexToRestore = m_ui->tabWidgetMain->count() - 1;
    QTimer::singleShot(0, m_window, &COXTManagerMainForm::slotUpdateMainTabWidgetIndex);
}

void CMainFormTabs::hide(ETab tab)
{
    const int index = m_ui->tabWidgetMain->indexOf(page(tab));
    if (index >= 0)
        m_ui->tabWidgetMain->removeTab(index);
}

void CMainFormTabs::selectIndexToRestore()
{
    m_ui->tabWidgetMain->setCurrentIndex(m_indexToRestore);
}

// ------------------------------------------------------------ the devices tab's bar

void CMainFormTabs::buildDevicesBar(int updateTime)
{
    QHBoxLayout *bar = m_ui->devicesBarLayout;
    m_labelUpdateRate = new QLabel(QObject::tr("Update rate:", "mainformoxtmanager"), m_window);
    bar->insertWidget(0, m_labelUpdateRate);
    m_speedSlider = new CClikingSlider(Qt::Horizontal, m_window);
    m_speedSlider->setRange(1000, 10000);
    m_speedSlider->setTickPosition(QSlider::TicksBelow);
    m_speedSlider->setTickInterval(1000);
    m_speedSlider->setValue(updateTime);
    m_speedSlider->setMinimumWidth(100);
    m_speedSlider->setMaximumWidth(100);
    m_speedSlider->setTracking(true);
    m_speedSlider->setInvertedAppearance(true);
    bar->insertWidget(1, m_speedSlider);
    m_devicesBarSpacer = new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum);
    bar->insertSpacerItem(2, m_devicesBarSpacer);
    m_labelSubdivisions = new QLabel(QObject::tr("Filter of subdivisions:", "mainformoxtmanager"), m_window);
    bar->insertWidget(3, m_labelSubdivisions);
    m_subdivisionFilter = new CTreeComboBox(m_window);
    m_subdivisionModel = new QStandardItemModel(m_window);
    m_subdivisionFilter->setModel(m_subdivisionModel);
    m_subdivisionFilter->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Maximum);
    bar->insertWidget(4, m_subdivisionFilter);
    // A tab shown again while services are connected lists them at once.
    refreshSubdivisionFilter();
    connect(m_subdivisionModel, &QStandardItemModel::itemChanged, m_window, &COXTManagerMainForm::slotTreeItemPress);
}

void CMainFormTabs::deleteDevicesBar()
{
    delete m_labelUpdateRate;
    m_labelUpdateRate = nullptr;
    delete m_speedSlider;
    m_speedSlider = nullptr;
    m_ui->devicesBarLayout->removeItem(m_devicesBarSpacer);
    delete m_devicesBarSpacer;
    m_devicesBarSpacer = nullptr;
    delete m_labelSubdivisions;
    m_labelSubdivisions = nullptr;
    delete m_subdivisionFilter;
    m_subdivisionFilter = nullptr;
    delete m_subdivisionModel;
    m_subdivisionModel = nullptr;
}

namespace {

// The width of the widest text of the items, at every level, up to most:
// the walk ends at a text that reaches it.
int widestItemWidth(const QStandardItem *parent, const QFontMetrics &metrics, int most)
{
    int widest = 0;
    for (int row = 0; row < parent->rowCount() && widest < most; ++row) {
        const QStandardItem *item = parent->child(row);
        if (!item)
            continue;
        widest = qMax(widest, metrics.horizontalAdvance(item->text()));
        if (widest < most)
            widest = qMax(widest, widestItemWidth(item, metrics, most));
    }
    return qMin(widest, most);
}

// The filter shows whichever node is chosen, from any level: it is as wide
// as the longest name, in its field, with its frame and arrow, up to a
// bound past which the window would grow wider than the screen.
void fitToWidestItem(QComboBox *combo, const QStandardItemModel *model)
{
    const int frame = comboWidthFor(combo, QString(), false);
    const int most = comboWidthForCharacters(combo, kFilterCharacters) - frame;
    combo->setMinimumWidth(frame + widestItemWidth(model->invisibleRootItem(), combo->fontMetrics(), most));
}

} // namespace

void CMainFormTabs::refreshSubdivisionFilter()
{
    if (!m_subdivisionModel)
        return;
    m_subdivisionModel->removeRows(0, m_subdivisionModel->rowCount());
    const QMap<QUuid, CClientConnection *> connections = CClientConnectionHolder::instance()->connections();
    for (const CClientConnection *connection : connections) {
        if (!connection || connection->state() != CClientConnection::Connected)
            continue;
        CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
        const OXTCore::COXTSystem *system = mirror.storage() ? mirror.storage()->system() : nullptr;
        if (!system || !system->stuffHolder())
            continue;
        auto *top = new QStandardItem(connection->name());
        top->setData(QVariant::fromValue(QUuid()), Qt::UserRole);
        top->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        // Built before it joins the model: its children raise no itemChanged.
        appendSubdivisionItemTrees(top, system->stuffHolder()->subdivisions(), Qt::UserRole, makeCheckable);
        m_subdivisionModel->appendRow(top);
    }
    m_subdivisionModel->sort(0, Qt::AscendingOrder);
    m_subdivisionFilter->setCurrentModelIndex(m_subdivisionModel->index(0, 0));
    fitToWidestItem(m_subdivisionFilter, m_subdivisionModel);
}

} // namespace OXTGui
