#include "instrumentdock.h"

#include <QComboBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTreeView>

#include "clientconnection.h"
#include "connectionholder.h"
#include "mainform.h"
#include "mirrorlocker.h"
#include "model/accountoperations.h"
#include "model/devicecandidate.h"
#include "model/interactionaccountregistry.h"
#include "model/kvt80serialnumber.h"
#include "model/presentobjects.h"
#include "model/system.h"
#include "widgets/wrappingheaderstyle.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;
using OXTCore::COXTKVT80DeviceCandidate;

namespace {

constexpr int kInterviewGuidRole = Qt::UserRole + 1;
const QColor kUsedBackground(QStringLiteral("#C0FFC0"));

CClientConnection *connectedConnection(const QUuid &connectionGuid)
{
    CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(connectionGuid);
    return connection && connection->state() == CClientConnection::Connected ? connection : nullptr;
}

OXTCore::COXTDeviceHolder *deviceHolder(const CMirrorLocker &mirror)
{
    OXTCore::COXTSystem *system = mirror.storage() ? mirror.storage()->system() : nullptr;
    return system ? system->deviceHolder() : nullptr;
}

// Candidates are looked up by the conversation they came on, whatever the
// map is keyed by.
COXTKVT80DeviceCandidate *candidateOfInteraction(const OXTCore::COXTDeviceHolder *holder, const QUuid &interactionGuid)
{
    if (!holder)
        return nullptr;
    for (COXTKVT80DeviceCandidate *candidate : OXTCore::presentObjects(holder->kvt80DeviceCandidates())) {
        if (candidate && candidate->intercationGuid() == interactionGuid)
            return candidate;
    }
    return nullptr;
}

QString usingText(bool used)
{
    return used ? QObject::tr("Used", "mainformoxtmanager") : QObject::tr("Not used", "mainformoxtmanager");
}

QStandardItem *instrumentItem(const QString &text, const QVariant &sortKey)
{
    auto *item = new QStandardItem(text);
    item->setData(sortKey, Qt::UserRole);
    item->setEditable(false);
    return item;
}

} // namespace

CMainFormInstrumentDock::CMainFormInstrumentDock(COXTManagerMainForm *window, QComboBox *combo, QTreeView *tree,
                                                 QDockWidget *dock)
    : QObject(window)
    , m_window(window)
    , m_combo(combo)
    , m_tree(tree)
    , m_dock(dock)
    , m_model(new QStandardItemModel(window))
    , m_proxy(new QSortFilterProxyModel(window))
{
    const QStringList headers = {
        QObject::tr("Using", "mainformoxtmanager"), QObject::tr("Model", "mainformoxtmanager"),
        QObject::tr("Serial number", "mainformoxtmanager"), QObject::tr("Network address", "mainformoxtmanager")};
    m_model->insertColumns(0, headers.size());
    for (int column = 0; column < headers.size(); ++column)
        m_model->setHorizontalHeaderItem(column, new QStandardItem(headers.at(column)));
    m_proxy->setSourceModel(m_model);
    m_proxy->setSortRole(Qt::UserRole);
    m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    // Two-line titles keep the dock narrow with every title whole.
    CWrappingHeaderStyle::install(tree->header());
    tree->setModel(m_proxy);
    tree->setSortingEnabled(true);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree, &QWidget::customContextMenuRequested, window,
            &COXTManagerMainForm::slotTreeViewKVT80TcpServerConnectionsContextMenuRequested);
}

void CMainFormInstrumentDock::fitColumns(bool windowStateRestored, bool headerRestored)
{
    int width = 2 * m_tree->frameWidth() + m_tree->verticalScrollBar()->sizeHint().width();
    // What the columns need, not what the stretched last section was given.
    QHeaderView *header = m_tree->header();
    const bool stretch = header->stretchLastSection();
    header->setStretchLastSection(false);
    for (int column = 0; column < m_model->columnCount(); ++column) {
        const int needed = qMax(static_cast<const QAbstractItemView *>(m_tree)->sizeHintForColumn(column),
                                header->sectionSizeHint(column));
        if (!headerRestored || needed > m_tree->columnWidth(column))
            m_tree->setColumnWidth(column, needed);
        width += m_tree->columnWidth(column);
    }
    header->setStretchLastSection(stretch);
    // The title and the server choice hold at any width the operator drags
    // the dock to; the columns may scroll there.
    m_dock->setMinimumWidth(titleWidth());
    fitCombo();
    width = qMax(width, m_dock->minimumSizeHint().width());
    // Up to half the window: the dock's texts whole come before the tab's width.
    const int wanted = qMin(width, m_window->width() / 2);
    // On a first start the dock takes its texts' width, narrower than the
    // window's default share too, and leaves the rest to the tabs.
    if ((!windowStateRestored && wanted != m_dock->width()) || wanted > m_dock->width())
        m_window->resizeDocks({m_dock}, {wanted}, Qt::Horizontal);
}

// The title with the float and close buttons beside it, as the style lays
// the title bar out.
int CMainFormInstrumentDock::titleWidth() const
{
    const QStyle *style = m_dock->style();
    const int margin = style->pixelMetric(QStyle::PM_DockWidgetTitleMargin, nullptr, m_dock);
    const int frame = style->pixelMetric(QStyle::PM_DockWidgetFrameWidth, nullptr, m_dock);
    const int button = style->pixelMetric(QStyle::PM_SmallIconSize, nullptr, m_dock)
        + 2 * style->pixelMetric(QStyle::PM_DockWidgetTitleBarButtonMargin, nullptr, m_dock);
    return m_dock->fontMetrics().horizontalAdvance(m_dock->windowTitle()) + 2 * (margin + frame) + 2 * button
        + m_dock->fontMetrics().averageCharWidth();
}

// ------------------------------------------------------------ instrument rows

void CMainFormInstrumentDock::addCandidateRow(const COXTKVT80DeviceCandidate *candidate)
{
    if (!candidate || !candidate->serialNumber())
        return;
    const OXTCore::COXTKVT80SerialNumber *serial = candidate->serialNumber();
    const QString used = usingText(candidate->usingFlag());
    const QString hex = serial->toUpperHex();
    QList<QStandardItem *> row{
        instrumentItem(used, used),
        instrumentItem(QString::number(serial->model() >> 8), int(serial->model())),
        instrumentItem(hex, hex),
        instrumentItem(QString::number(candidate->newAddress()), uint(candidate->newAddress())),
    };
    row.first()->setData(QVariant::fromValue(candidate->intercationGuid()), kInterviewGuidRole);
    if (candidate->usingFlag()) {
        for (QStandardItem *item : row)
            item->setData(kUsedBackground, Qt::BackgroundRole);
    }
    m_model->appendRow(row);
}

int CMainFormInstrumentDock::instrumentRow(const QUuid &interactionGuid) const
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QStandardItem *item = m_model->item(row, ColumnUsing);
        if (item && item->data(kInterviewGuidRole).toUuid() == interactionGuid)
            return row;
    }
    return -1;
}

QUuid CMainFormInstrumentDock::currentConnectionGuid() const
{
    return m_combo->currentData(Qt::UserRole).toUuid();
}

void CMainFormInstrumentDock::showConnection(int index)
{
    m_model->removeRows(0, m_model->rowCount());
    const QUuid connectionGuid = m_combo->itemData(index, Qt::UserRole).toUuid();
    if (connectionGuid.isNull())
        return;
    CClientConnection *connection = connectedConnection(connectionGuid);
    if (!connection)
        return;
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
    const OXTCore::COXTDeviceHolder *holder = deviceHolder(mirror);
    if (!holder)
        return;
    for (const COXTKVT80DeviceCandidate *candidate : OXTCore::presentObjects(holder->kvt80DeviceCandidates()))
        addCandidateRow(candidate);
}

void CMainFormInstrumentDock::addCandidate(const QUuid &connectionGuid, const QUuid &interactionGuid)
{
    if (m_combo->count() == 0 || currentConnectionGuid() != connectionGuid)
        return;
    CClientConnection *connection = connectedConnection(connectionGuid);
    if (!connection)
        return;
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
    addCandidateRow(candidateOfInteraction(deviceHolder(mirror), interactionGuid));
}

void CMainFormInstrumentDock::removeCandidate(const QUuid &connectionGuid, const QUuid &interactionGuid)
{
    if (m_combo->count() == 0 || currentConnectionGuid() != connectionGuid)
        return;
    const int row = instrumentRow(interactionGuid);
    if (row >= 0)
        m_model->removeRow(row);
}

void CMainFormInstrumentDock::changeObject(const QUuid &connectionGuid, uint baseClassId, uint offset,
                                           const QVariant &additionalInfo)
{
    if (currentConnectionGuid() != connectionGuid || baseClassId != COXTKVT80DeviceCandidate::ClassID
        || !additionalInfo.canConvert<QUuid>() || offset != COXTKVT80DeviceCandidate::UsingFlagPropertyId)
        return;
    CClientConnection *connection = connectedConnection(connectionGuid);
    if (!connection)
        return;
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
    const COXTKVT80DeviceCandidate *candidate =
        candidateOfInteraction(deviceHolder(mirror), additionalInfo.value<QUuid>());
    if (!candidate)
        return;
    const int row = instrumentRow(candidate->intercationGuid());
    if (row < 0)
        return;
    const bool used = candidate->usingFlag();
    QStandardItem *first = m_model->item(row, ColumnUsing);
    first->setText(usingText(used));
    first->setData(usingText(used), Qt::UserRole);
    for (int column = ColumnUsing; column <= ColumnNetworkAddress; ++column) {
        if (QStandardItem *item = m_model->item(row, column))
            item->setData(used ? kUsedBackground : QColor(Qt::white), Qt::BackgroundRole);
    }
}

const QStandardItem *CMainFormInstrumentDock::selectedItem(int column) const
{
    const QModelIndexList selected = m_tree->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return nullptr;
    return m_model->item(m_proxy->mapToSource(selected.first()).row(), column);
}

// ------------------------------------------------------------ service list

void CMainFormInstrumentDock::refillCombo()
{
    m_combo->clear();
    const QMap<QUuid, CClientConnection *> connections = CClientConnectionHolder::instance()->connections();
    for (const CClientConnection *connection : connections) {
        if (connection && connection->state() == CClientConnection::Connected
            && OXTCore::CInteractionAccountRegistry::instance()->hasAccess(
                connection->interactionGuid(), OXTCore::OperationBrowseKvt80Connections))
            m_combo->addItem(connection->name(), QVariant::fromValue(connection->guid()));
    }
    m_combo->model()->sort(0, Qt::AscendingOrder);
    if (m_combo->count() > 0)
        m_combo->setCurrentIndex(0);
    else
        m_combo->addItem(QObject::tr("No available server connections", "stdafx"), QVariant::fromValue(QUuid()));
    fitCombo();
}

// Some styles give the text a little less than the size hint counts on.
void CMainFormInstrumentDock::fitCombo()
{
    m_combo->setMinimumWidth(m_combo->sizeHint().width() + m_combo->fontMetrics().averageCharWidth());
}

} // namespace OXTGui
