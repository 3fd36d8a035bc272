#include "deviceconnectionssortfilterproxymodel.h"

#include <algorithm>

#include "codessortfilterproxymodel.h"
#include "connectionholder.h"
#include "state/connectionfrontsystems.h"
#include "state/frontsystem.h"

namespace OXTGui {

namespace {

// Channels rows filtered one at a time before the shown ones are kept.
constexpr int kFilteredBeforeKeeping = 256;

} // namespace

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;

CDeviceConnectionsSortFilterProxyModel::CDeviceConnectionsSortFilterProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    using P = CDeviceConnectionsSortFilterProxyModel;
    const auto drop = [this]() { dropRowCounts(); };
    connect(this, &P::modelReset, this, drop);
    connect(this, &P::layoutChanged, this, drop);
    connect(this, &P::rowsInserted, this, drop);
    connect(this, &P::rowsRemoved, this, drop);
    connect(this, &P::rowsMoved, this, drop);
    connect(this, &P::sortRoleChanged, this, [this]() { dropSortKeys(); });
    connect(this, &P::sortCaseSensitivityChanged, this, [this]() { dropSortKeys(); });
    // Only the display data of the first column tells a channels row; the
    // tree view writes a row's drawing state under another role on every
    // paint.
    connect(this, &P::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QVector<int> &roles) {
                if (topLeft.column() <= guidColumn && guidColumn <= bottomRight.column()
                    && (roles.isEmpty() || roles.contains(Qt::DisplayRole)))
                    dropRowCounts();
            });
}

bool CDeviceConnectionsSortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (sourceRow % 2 == 0)
        return true;
    const QAbstractItemModel *source = sourceModel();
    if (!source || noChannelsRowShown())
        return false;
    const QModelIndex guidIndex = source->index(sourceRow, guidColumn, sourceParent);
    const QUuid connectionGuid = source->data(guidIndex, connectionGuidRole).toUuid();
    const QUuid deviceGuid = source->data(guidIndex, deviceGuidRole).toUuid();
    const CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(connectionGuid);
    if (!connection || connection->state() != CClientConnection::Connected)
        return false;
    const OXTGui::COXTFrontSystem *frontSystem = frontSystemOf(connection);
    if (!frontSystem)
        return false;
    if (const QHash<QUuid, bool> *shown = keptShownChannelsRows(connectionGuid, frontSystem))
        return shown->value(deviceGuid, false);
    const OXTGui::COXTFrontDevice *frontDevice = frontSystem->frontDevice(deviceGuid);
    if (!frontDevice || !frontDevice->graphicsState())
        return false;
    return frontDevice->graphicsState()->showChannelsRow();
}

// While sort keys are kept, so are the connections' channels rows to show,
// once many are asked for: filtering all the rows of a large table looked
// each device up in its front system's map, by far the most of the time of
// sorting and filtering the table again. The front systems do not change
// meanwhile (the GUI thread owns them).
const QHash<QUuid, bool> *
CDeviceConnectionsSortFilterProxyModel::keptShownChannelsRows(const QUuid &connectionGuid,
                                                              const COXTFrontSystem *frontSystem) const
{
    if (!m_keepSortKeys)
        return nullptr;
    const auto kept = m_shownChannelsRows.constFind(connectionGuid);
    if (kept != m_shownChannelsRows.constEnd())
        return &*kept;
    // Kept once more rows were asked for than a pass over its devices costs.
    const COXTFrontDeviceHolder *holder = frontSystem->frontDeviceHolder();
    const QMap<QUuid, COXTFrontDevice *> devices = holder ? holder->devices() : QMap<QUuid, COXTFrontDevice *>();
    if (++m_lookedUpUnkept < qMax(kFilteredBeforeKeeping, devices.size() / 8))
        return nullptr;
    QHash<QUuid, bool> shown;
    shown.reserve(devices.size());
    for (auto it = devices.constBegin(); it != devices.constEnd(); ++it) {
        const COXTFrontDevice *device = it.value();
        shown.insert(it.key(), device && device->graphicsState() && device->graphicsState()->showChannelsRow());
    }
    return &*m_shownChannelsRows.insert(connectionGuid, shown);
}

bool CDeviceConnectionsSortFilterProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    bool less = false;
    if (m_keepSortKeys && keptLessThan(left, right, less))
        return less;
    return variantLessThan(left, right);
}

bool CDeviceConnectionsSortFilterProxyModel::variantLessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QAbstractItemModel *source = sourceModel();
    if (!source)
        return QSortFilterProxyModel::lessThan(left, right);
    const QVariant a = source->data(left, sortRole());
    const QVariant b = source->data(right, sortRole());
    if (a.userType() == qMetaTypeId<QModelIndex>()) {
        const QModelIndex deviceRow = left.sibling(left.row() - 1, left.column());
        if (deviceRow == right)
            return sortOrder != Qt::AscendingOrder;
        return variantLessThan(deviceRow, right);
    }
    if (b.userType() == qMetaTypeId<QModelIndex>()) {
        const QModelIndex deviceRow = right.sibling(right.row() - 1, right.column());
        if (deviceRow == left)
            return sortOrder == Qt::AscendingOrder;
        return variantLessThan(left, deviceRow);
    }
    const int weightA = sortTypeWeight(a);
    const int weightB = sortTypeWeight(b);
    if (weightA != weightB)
        return weightA < weightB;
    return QSortFilterProxyModel::lessThan(left, right);
}

// The same order as variantLessThan() gives, from the kept keys; false
// where they do not tell it (a key of another type, a cell out of reach).
bool CDeviceConnectionsSortFilterProxyModel::keptLessThan(const QModelIndex &left, const QModelIndex &right,
                                                          bool &less) const
{
    const QAbstractItemModel *source = sourceModel();
    if (isSortLocaleAware() || !source || left.model() != source || right.model() != source
        || left.column() != right.column() || left.parent().isValid() || right.parent().isValid())
        return false;
    return keptLessThan(left.row(), right.row(), left.column(), less);
}

// Rows of the top level, in one column.
bool CDeviceConnectionsSortFilterProxyModel::keptLessThan(int left, int right, int column, bool &less) const
{
    const SSortKey &a = sortKeyOf(left, column);
    if (a.kind == SSortKey::ChannelsRow) {
        if (left - 1 == right) {
            less = sortOrder != Qt::AscendingOrder;
            return true;
        }
        return left > 0 && keptLessThan(left - 1, right, column, less);
    }
    const SSortKey &b = sortKeyOf(right, column);
    if (b.kind == SSortKey::ChannelsRow) {
        if (right - 1 == left) {
            less = sortOrder == Qt::AscendingOrder;
            return true;
        }
        return right > 0 && keptLessThan(left, right - 1, column, less);
    }
    if (a.kind == SSortKey::Other || b.kind == SSortKey::Other || a.kind == SSortKey::Unread
        || b.kind == SSortKey::Unread)
        return false;
    // Numbers before texts, as sortTypeWeight() ranks them.
    if (a.kind != b.kind)
        less = a.kind == SSortKey::Number;
    else if (a.kind == SSortKey::Number)
        less = a.number < b.number;
    else
        less = textOf(a, column).compare(textOf(b, column), Qt::CaseSensitive) < 0;
    return true;
}

QStringView CDeviceConnectionsSortFilterProxyModel::textOf(const SSortKey &key, int column) const
{
    return QStringView(m_sortKeys.at(column).texts.constData() + key.number, key.textSize);
}

namespace {

// The text as a comparison without regard to case sees it, at the end of
// the run: each UTF-16 unit folded alone, as QString::compare() folds them.
// False, and the run as it was, for a text holding surrogates, which that
// comparison folds as pairs.
bool appendFolded(const QString &text, QVector<QChar> &run)
{
    const int at = run.size();
    run.resize(at + text.size());
    QChar *unit = run.data() + at;
    for (int i = 0; i < text.size(); ++i) {
        const ushort code = text.at(i).unicode();
        if (QChar::isSurrogate(code)) {
            run.resize(at);
            return false;
        }
        unit[i] = QChar(ushort(QChar::toCaseFolded(uint(code))));
    }
    return true;
}

} // namespace

const CDeviceConnectionsSortFilterProxyModel::SSortKey &
CDeviceConnectionsSortFilterProxyModel::sortKeyOf(int row, int column) const
{
    static const SSortKey unknown{SSortKey::Other, 0, 0};
    const QAbstractItemModel *source = sourceModel();
    if (row < 0 || column < 0 || !source)
        return unknown;
    if (m_sortKeys.size() <= column)
        m_sortKeys.resize(source->columnCount());
    if (column >= m_sortKeys.size())
        return unknown;
    // Sized once, so that the keys handed out stay where they are.
    SColumnKeys &columnKeys = m_sortKeys[column];
    QVector<SSortKey> &keys = columnKeys.keys;
    if (keys.isEmpty())
        keys.resize(source->rowCount());
    if (row >= keys.size())
        return unknown;
    SSortKey &key = keys[row];
    if (key.kind != SSortKey::Unread)
        return key;
    const QVariant value = source->data(source->index(row, column), sortRole());
    switch (value.userType()) {
    case QMetaType::Int:
        key.kind = SSortKey::Number;
        key.number = value.toInt();
        break;
    case QMetaType::QString: {
        const QString text = value.toString();
        key.number = columnKeys.texts.size();
        key.textSize = text.size();
        if (sortCaseSensitivity() == Qt::CaseSensitive) {
            key.kind = SSortKey::Text;
            const int at = columnKeys.texts.size();
            columnKeys.texts.resize(at + text.size());
            std::copy(text.constBegin(), text.constEnd(), columnKeys.texts.begin() + at);
        } else {
            key.kind = appendFolded(text, columnKeys.texts) ? SSortKey::Text : SSortKey::Other;
        }
        break;
    }
    default:
        key.kind = value.userType() == qMetaTypeId<QModelIndex>() ? SSortKey::ChannelsRow : SSortKey::Other;
        break;
    }
    return key;
}

void CDeviceConnectionsSortFilterProxyModel::dropSortKeys() const
{
    m_sortKeys.clear();
    m_shownChannelsRows.clear();
    m_filteredUnkept = 0;
    m_lookedUpUnkept = 0;
    m_anyChannelsRowShown = EUnknown;
}

// Mostly no device shows its channels row: then, while sort keys are kept,
// no channels row is asked about its device once many were.
bool CDeviceConnectionsSortFilterProxyModel::noChannelsRowShown() const
{
    if (!m_keepSortKeys)
        return false;
    if (m_anyChannelsRowShown == EUnknown && ++m_filteredUnkept >= kFilteredBeforeKeeping) {
        m_anyChannelsRowShown = ENo;
        for (const CClientConnection *connection : CClientConnectionHolder::instance()->connections()) {
            const COXTFrontSystem *frontSystem = connection ? frontSystemOf(connection) : nullptr;
            const COXTFrontDeviceHolder *holder = frontSystem ? frontSystem->frontDeviceHolder() : nullptr;
            if (!holder)
                continue;
            for (const COXTFrontDevice *device : holder->devices()) {
                if (device && device->graphicsState() && device->graphicsState()->showChannelsRow()) {
                    m_anyChannelsRowShown = EYes;
                    return false;
                }
            }
        }
    }
    return m_anyChannelsRowShown == ENo;
}

void CDeviceConnectionsSortFilterProxyModel::setSourceModel(QAbstractItemModel *model)
{
    for (const QMetaObject::Connection &watch : qAsConst(m_sourceWatch))
        disconnect(watch);
    m_sourceWatch.clear();
    dropSortKeys();
    // Connected before the proxy's own handlers, so that the keys are gone
    // before the proxy sorts what changed.
    if (model) {
        using M = QAbstractItemModel;
        const auto drop = [this]() { dropSortKeys(); };
        m_sourceWatch = {
            connect(model, &M::dataChanged, this, drop),
            connect(model, &M::rowsAboutToBeInserted, this, drop),
            connect(model, &M::rowsInserted, this, drop),
            connect(model, &M::rowsAboutToBeRemoved, this, drop),
            connect(model, &M::rowsRemoved, this, drop),
            connect(model, &M::rowsAboutToBeMoved, this, drop),
            connect(model, &M::rowsMoved, this, drop),
            connect(model, &M::columnsAboutToBeInserted, this, drop),
            connect(model, &M::columnsInserted, this, drop),
            connect(model, &M::columnsAboutToBeRemoved, this, drop),
            connect(model, &M::columnsRemoved, this, drop),
            connect(model, &M::columnsMoved, this, drop),
            connect(model, &M::layoutAboutToBeChanged, this, drop),
            connect(model, &M::layoutChanged, this, drop),
            connect(model, &M::modelAboutToBeReset, this, drop),
            connect(model, &M::modelReset, this, drop),
            connect(model, &QObject::destroyed, this, drop),
        };
    }
    QSortFilterProxyModel::setSourceModel(model);
}

void CDeviceConnectionsSortFilterProxyModel::sort(int column, Qt::SortOrder order)
{
    const CSortKeyScope keys(this);
    QSortFilterProxyModel::sort(column, order);
}

void CDeviceConnectionsSortFilterProxyModel::invalidateNow()
{
    const CSortKeyScope keys(this);
    invalidate();
    // Sorted here, not when a view next asks, while the keys are kept.
    rowCount();
}

CDeviceConnectionsSortFilterProxyModel::CSortKeyScope::CSortKeyScope(CDeviceConnectionsSortFilterProxyModel *proxy)
    : m_proxy(proxy)
    , m_wasOpen(proxy && proxy->m_keepSortKeys)
{
    if (m_proxy)
        m_proxy->m_keepSortKeys = true;
}

CDeviceConnectionsSortFilterProxyModel::CSortKeyScope::~CSortKeyScope()
{
    if (!m_proxy || m_wasOpen)
        return;
    m_proxy->m_keepSortKeys = false;
    m_proxy->dropSortKeys();
}

// A channels row is at an odd source row, as the filter has it: reading
// each row's data through the source models to tell was most of the cost
// of counting a large table's rows again after a change.
bool CDeviceConnectionsSortFilterProxyModel::isChannelsRow(int proxyRow, const QModelIndex &proxyParent) const
{
    return mapToSource(index(proxyRow, 0, proxyParent)).row() % 2 != 0;
}

int CDeviceConnectionsSortFilterProxyModel::deviceRowsAbove(const QModelIndex &proxyIndex) const
{
    const QModelIndex parent = proxyIndex.parent();
    QVector<int> &counts = m_deviceRowsAbove[QPersistentModelIndex(parent)];
    const int rows = rowCount(parent);
    if (counts.size() != rows + 1) {
        counts.resize(rows + 1);
        counts[0] = 0;
        for (int j = 0; j < rows; ++j)
            counts[j + 1] = counts[j] + (isChannelsRow(j, parent) ? 0 : 1);
    }
    const int row = qBound(0, proxyIndex.row(), rows);
    return counts.at(row);
}

} // namespace OXTGui
