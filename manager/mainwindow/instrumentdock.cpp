#include "instrumentdock.h"

#include <algorithm>
#include <functional>

#include <QComboBox>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QtMath>

#include "clientconnection.h"
#include "connectionholder.h"
#include "mainform.h"
#include "mirrorlocker.h"
#include "model/accountoperations.h"
#include "model/devicecandidate.h"
#include "model/interactionaccountregistry.h"
#include "model/kvt80serialnumber.h"
#include "model/system.h"
#include "widgets/appendablerowsmodel.h"
#include "widgets/wrappingheaderstyle.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;
using OXTCore::COXTKVT80DeviceCandidate;

namespace {

constexpr int kInterviewGuidRole = Qt::UserRole + 1;
// Rows removed for about this long in a turn, at most so many neighbours at
// once.
constexpr qint64 kRemovingMs = 20;
constexpr int kRemovedAtOnce = 64;
// While instruments keep coming, their rows join the table this far apart:
// each insertion also lays the view out and paints it again.
constexpr qint64 kJoinSpacingMs = 200;
constexpr int kJoinedAtOnce = 4000;
// The rows of the instruments that came are made from the mirror for about
// this long in a turn, looking at the clock after so many.
constexpr qint64 kMakingMs = 15;
constexpr int kMadeBetweenLooks = 64;
// Widths known of distinct cell texts; past it they are measured afresh.
constexpr int kMaxKnownTextWidths = 4096;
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

void setCell(QStandardItem *item, const QString &text, const QVariant &sortKey)
{
    if (!item)
        return;
    item->setText(text);
    item->setData(sortKey, Qt::UserRole);
}

void showUsing(const QList<QStandardItem *> &row, bool used)
{
    setCell(row.value(CMainFormInstrumentDock::ColumnUsing), usingText(used), usingText(used));
    for (QStandardItem *item : row) {
        if (item)
            item->setData(used ? kUsedBackground : QColor(Qt::white), Qt::BackgroundRole);
    }
}

} // namespace

CMainFormInstrumentDock::CMainFormInstrumentDock(COXTManagerMainForm *window, QComboBox *combo, QTreeView *tree,
                                                 QDockWidget *dock)
    : QObject(window)
    , m_window(window)
    , m_combo(combo)
    , m_tree(tree)
    , m_dock(dock)
    , m_model(new CAppendableRowsModel(window))
    , m_proxy(new QSortFilterProxyModel(window))
    , m_turnTimer(new QTimer(this))
{
    m_turnTimer->setSingleShot(true);
    m_turnTimer->setInterval(0);
    connect(m_turnTimer, &QTimer::timeout, this, &CMainFormInstrumentDock::applyTurn);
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

CMainFormInstrumentDock::~CMainFormInstrumentDock()
{
    for (const QList<QStandardItem *> &row : qAsConst(m_addedRows))
        qDeleteAll(row);
}

QStandardItemModel *CMainFormInstrumentDock::model() const
{
    return m_model;
}

void CMainFormInstrumentDock::fitColumns(bool windowStateRestored, bool headerRestored)
{
    int width = 2 * m_tree->frameWidth() + m_tree->verticalScrollBar()->sizeHint().width();
    // What the columns need, not what the stretched last section was given.
    QHeaderView *header = m_tree->header();
    const bool stretch = header->stretchLastSection();
    header->setStretchLastSection(false);
    for (int column = 0; column < m_model->columnCount(); ++column) {
        const int needed = qMax(m_cellWidths.value(column), header->sectionSizeHint(column));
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

// Candidates are keyed by the conversation they came on; those of a login
// answer keyed otherwise were noted when the connection was shown. Each of
// tens of thousands of candidates coming together was looked for among all
// the others, and the window froze for seconds.
const COXTKVT80DeviceCandidate *CMainFormInstrumentDock::candidateOfInteraction(const OXTCore::COXTDeviceHolder *holder,
                                                                              const QUuid &interactionGuid) const
{
    if (!holder)
        return nullptr;
    const QMap<QUuid, COXTKVT80DeviceCandidate *> &candidates = holder->kvt80DeviceCandidates();
    const COXTKVT80DeviceCandidate *candidate = candidates.value(interactionGuid, nullptr);
    if (candidate && candidate->intercationGuid() == interactionGuid)
        return candidate;
    const auto otherKey = m_otherKeys.constFind(interactionGuid);
    if (otherKey == m_otherKeys.constEnd())
        return nullptr;
    candidate = candidates.value(*otherKey, nullptr);
    return candidate && candidate->intercationGuid() == interactionGuid ? candidate : nullptr;
}

QStandardItem *CMainFormInstrumentDock::usingItem(const QUuid &interactionGuid) const
{
    return m_usingItems.value(interactionGuid, nullptr);
}

void CMainFormInstrumentDock::addCandidateRow(const COXTKVT80DeviceCandidate *candidate)
{
    if (!candidate || !candidate->serialNumber())
        return;
    // An instrument told again (a newer report of its conversation) keeps
    // its one row, with the new cells.
    QStandardItem *known = usingItem(candidate->intercationGuid());
    if (known && !known->model())
        joinAddedRows();
    QList<QStandardItem *> row;
    if (known) {
        for (int column = ColumnUsing; column <= ColumnNetworkAddress; ++column)
            row.append(m_model->item(known->row(), column));
    } else {
        for (int column = ColumnUsing; column <= ColumnNetworkAddress; ++column)
            row.append(instrumentItem(QString(), QVariant()));
    }
    const OXTCore::COXTKVT80SerialNumber *serial = candidate->serialNumber();
    const QString hex = serial->toUpperHex();
    setCell(row.at(ColumnModel), QString::number(serial->model() >> 8), int(serial->model()));
    setCell(row.at(ColumnSerialNumber), hex, hex);
    setCell(row.at(ColumnNetworkAddress), QString::number(candidate->newAddress()), uint(candidate->newAddress()));
    row.first()->setData(QVariant::fromValue(candidate->intercationGuid()), kInterviewGuidRole);
    // A new row is white without a colour of its own.
    if (known || candidate->usingFlag())
        showUsing(row, candidate->usingFlag());
    else
        setCell(row.first(), usingText(false), usingText(false));
    if (known) {
        noteCellWidths(row);
        return;
    }
    m_usingItems.insert(candidate->intercationGuid(), row.first());
    m_addedRows.append(row);
}

void CMainFormInstrumentDock::scheduleJoin()
{
    if (m_turnTimer->isActive())
        return;
    const qint64 since = m_lastJoin.isValid() ? m_lastJoin.elapsed() : kJoinSpacingMs;
    m_turnTimer->start(int(qMax<qint64>(0, kJoinSpacingMs - since)));
}

void CMainFormInstrumentDock::makeCandidateRows(qint64 budgetMs)
{
    if (m_candidateOrder.isEmpty())
        return;
    CClientConnection *connection = connectedConnection(currentConnectionGuid());
    if (!connection) {
        m_candidateOrder.clear();
        m_candidatesToMake.clear();
        return;
    }
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
    const OXTCore::COXTDeviceHolder *holder = deviceHolder(mirror);
    QElapsedTimer clock;
    clock.start();
    int made = 0;
    for (; made < m_candidateOrder.size(); ++made) {
        if (budgetMs >= 0 && made > 0 && made % kMadeBetweenLooks == 0 && clock.elapsed() >= budgetMs)
            break;
        const QUuid guid = m_candidateOrder.at(made);
        // Gone meanwhile, or told twice.
        if (m_candidatesToMake.remove(guid))
            addCandidateRow(candidateOfInteraction(holder, guid));
    }
    m_candidateOrder.remove(0, made);
}

// One insertion, which the proxy sorts and the window fits the columns to
// once.
void CMainFormInstrumentDock::joinAddedRows(int most)
{
    if (m_addedRows.isEmpty())
        return;
    m_lastJoin.start();
    QVector<QList<QStandardItem *>> rows;
    if (m_addedRows.size() <= most) {
        rows = std::move(m_addedRows);
        m_addedRows.clear();
    } else {
        rows = m_addedRows.mid(0, most);
        m_addedRows.remove(0, most);
    }
    for (const QList<QStandardItem *> &row : qAsConst(rows))
        noteCellWidths(row);
    m_model->appendRows(rows);
}

void CMainFormInstrumentDock::applyTurn()
{
    m_turnTimer->stop();
    // Tens of thousands made and joining in one turn held the window for a
    // tenth of a second: the rest follow in the turns after.
    makeCandidateRows(kMakingMs);
    joinAddedRows(kJoinedAtOnce);
    if (!m_candidateOrder.isEmpty() || !m_addedRows.isEmpty())
        m_turnTimer->start(0);
    if (m_leavingRows.isEmpty())
        return;
    QVector<int> rows;
    rows.reserve(m_leavingRows.size());
    for (const QStandardItem *item : qAsConst(m_leavingRows)) {
        if (item->model() == m_model)
            rows.append(item->row());
    }
    m_leavingRows.clear();
    // From the bottom, so that the rows still to go keep their numbers; each
    // removal costs the proxy and the view a pass over every row, and the
    // cells after the removed ones a search for their new places the next
    // time they are looked for: tens of thousands gone together are removed
    // a slice of the turn at a time.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    QElapsedTimer clock;
    clock.start();
    int at = 0;
    while (at < rows.size() && (at == 0 || clock.elapsed() < kRemovingMs)) {
        int first = rows.at(at);
        int next = at + 1;
        while (next < rows.size() && next - at < kRemovedAtOnce && rows.at(next) == first - 1) {
            first = rows.at(next);
            ++next;
        }
        m_model->removeRows(first, rows.at(at) - first + 1);
        at = next;
    }
    for (; at < rows.size(); ++at)
        m_leavingRows.append(m_model->item(rows.at(at), ColumnUsing));
    if (!m_leavingRows.isEmpty())
        m_turnTimer->start(0);
}

void CMainFormInstrumentDock::noteCellWidths(const QList<QStandardItem *> &row)
{
    // The style insets a cell's text by its focus frame's margin and lays
    // it out to a fraction of a pixel. Most texts of a column are alike
    // (the states, the models, the addresses).
    const QFontMetricsF metrics(m_tree->font(), m_tree);
    const int margin = 2 * (m_tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_tree) + 1);
    m_cellWidths.resize(qMax(m_cellWidths.size(), row.size()));
    for (int column = 0; column < row.size(); ++column) {
        const QStandardItem *item = row.at(column);
        if (!item)
            continue;
        const QString text = item->text();
        auto width = m_textWidths.constFind(text);
        if (width == m_textWidths.constEnd()) {
            if (m_textWidths.size() >= kMaxKnownTextWidths)
                m_textWidths.clear();
            width = m_textWidths.insert(text, qCeil(metrics.horizontalAdvance(text)) + margin);
        }
        m_cellWidths[column] = qMax(m_cellWidths.at(column), *width);
    }
}

void CMainFormInstrumentDock::forgetRows()
{
    m_turnTimer->stop();
    for (const QList<QStandardItem *> &row : qAsConst(m_addedRows))
        qDeleteAll(row);
    m_addedRows.clear();
    m_leavingRows.clear();
    m_candidateOrder.clear();
    m_candidatesToMake.clear();
    m_usingItems.clear();
    m_otherKeys.clear();
    m_cellWidths.clear();
    m_textWidths.clear();
    m_model->removeRows(0, m_model->rowCount());
}

QUuid CMainFormInstrumentDock::currentConnectionGuid() const
{
    return m_combo->currentData(Qt::UserRole).toUuid();
}

void CMainFormInstrumentDock::showConnection(int index)
{
    forgetRows();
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
    const QMap<QUuid, COXTKVT80DeviceCandidate *> &candidates = holder->kvt80DeviceCandidates();
    for (auto it = candidates.cbegin(); it != candidates.cend(); ++it) {
        const COXTKVT80DeviceCandidate *candidate = it.value();
        if (!candidate)
            continue;
        if (it.key() != candidate->intercationGuid())
            m_otherKeys.insert(candidate->intercationGuid(), it.key());
        addCandidateRow(candidate);
    }
    joinAddedRows();
}

void CMainFormInstrumentDock::addCandidate(const QUuid &connectionGuid, const QUuid &interactionGuid)
{
    if (m_combo->count() == 0 || currentConnectionGuid() != connectionGuid)
        return;
    // Its row is made from the mirror as it is then, with those of the
    // others that come in the turn.
    if (!m_candidatesToMake.contains(interactionGuid)) {
        m_candidatesToMake.insert(interactionGuid);
        m_candidateOrder.append(interactionGuid);
    }
    scheduleJoin();
}

void CMainFormInstrumentDock::removeCandidate(const QUuid &connectionGuid, const QUuid &interactionGuid)
{
    if (m_combo->count() == 0 || currentConnectionGuid() != connectionGuid)
        return;
    m_candidatesToMake.remove(interactionGuid);
    QStandardItem *known = usingItem(interactionGuid);
    if (!known)
        return;
    if (!known->model())
        joinAddedRows();
    m_usingItems.remove(interactionGuid);
    m_otherKeys.remove(interactionGuid);
    m_leavingRows.append(known);
    if (!m_turnTimer->isActive() || m_turnTimer->remainingTime() > 0)
        m_turnTimer->start(0);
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
    const QStandardItem *known = usingItem(candidate->intercationGuid());
    if (!known)
        return;
    if (!known->model())
        joinAddedRows();
    QList<QStandardItem *> row;
    for (int column = ColumnUsing; column <= ColumnNetworkAddress; ++column)
        row.append(m_model->item(known->row(), column));
    showUsing(row, candidate->usingFlag());
    noteCellWidths(row);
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
