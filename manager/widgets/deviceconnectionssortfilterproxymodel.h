#pragma once

#include <QHash>
#include <QPersistentModelIndex>
#include <QUuid>
#include <QSortFilterProxyModel>
#include <QVector>

namespace OXTGui {

class COXTFrontSystem;

// The devices tab's proxy. Its source has two rows per device: the device row
// at an even row and its channels row right after it, whose items hold, under
// the sort role, the index of the same column's cell of the device row. The
// channels row sorts as its device row does and lands directly below it in
// both orders; it is hidden unless its connection is connected and the
// device's display record asks for it.
class CDeviceConnectionsSortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit CDeviceConnectionsSortFilterProxyModel(QObject *parent = nullptr);

    quint8 guidColumn = 0;
    quint16 connectionGuidRole = Qt::UserRole;
    quint16 deviceGuidRole = Qt::UserRole + 1;
    quint16 drawInfoRole = Qt::UserRole + 3;
    // The header's sort order, written by the devices tab, which invalidates
    // the proxy when it changes.
    Qt::SortOrder sortOrder = Qt::AscendingOrder;

    // How many of the proxy rows above that one, under the same parent, are
    // not channels rows. Kept until the proxy's rows or data change, so a
    // repaint does not walk every earlier row for each cell.
    int deviceRowsAbove(const QModelIndex &proxyIndex) const;

    // While one is open, each source cell's sort key is read once and kept:
    // sorting rows reads the two keys of every comparison, and reading them
    // through the source models again for each of the hundreds of thousands
    // of comparisons a listing's insertion makes was a fifth of the listing.
    // The kept keys go when the source changes, and when the scope closes.
    // Open one only around a change that writes no cell behind the source's
    // signals (a change made with the source's signals blocked is not heard).
    class CSortKeyScope
    {
    public:
        explicit CSortKeyScope(CDeviceConnectionsSortFilterProxyModel *proxy);
        ~CSortKeyScope();
        CSortKeyScope(const CSortKeyScope &) = delete;
        CSortKeyScope &operator=(const CSortKeyScope &) = delete;

    private:
        CDeviceConnectionsSortFilterProxyModel *m_proxy;
        bool m_wasOpen;
    };

    void setSourceModel(QAbstractItemModel *sourceModel) override;
    // Both read each sort key once (a channels row's is found when asked).
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // invalidate(), the rows sorted and filtered again at once.
    void invalidateNow();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    // A cell's sort key as the comparison reads it. A text lies in its
    // column's run of texts (below).
    struct SSortKey
    {
        enum EKind : quint8 { Unread, ChannelsRow, Number, Text, Other };
        EKind kind = Unread;
        // A number, or where the text begins in the run.
        int number = 0;
        int textSize = 0;
    };
    struct SColumnKeys
    {
        QVector<SSortKey> keys;
        // The texts of the keys read, one after another, each folded when
        // the comparison disregards case: a listing's insertion compares
        // each key with many, and with each text in a block of its own,
        // strewn over a heap the session had used, most of the sort's time
        // went in reaching them.
        QVector<QChar> texts;
    };

    void dropRowCounts() const { m_deviceRowsAbove.clear(); }
    void dropSortKeys() const;
    const SSortKey &sortKeyOf(int row, int column) const;
    QStringView textOf(const SSortKey &key, int column) const;
    bool keptLessThan(const QModelIndex &left, const QModelIndex &right, bool &less) const;
    bool keptLessThan(int left, int right, int column, bool &less) const;
    bool variantLessThan(const QModelIndex &left, const QModelIndex &right) const;
    bool isChannelsRow(int proxyRow, const QModelIndex &proxyParent) const;
    const QHash<QUuid, bool> *keptShownChannelsRows(const QUuid &connectionGuid,
                                                     const COXTFrontSystem *frontSystem) const;
    bool noChannelsRowShown() const;

    // Per parent: entry j counts the non-channels rows among proxy rows 0 .. j-1.
    mutable QHash<QPersistentModelIndex, QVector<int>> m_deviceRowsAbove;
    // Per source column, by source row of the top level; kept only while a
    // CSortKeyScope is open.
    bool m_keepSortKeys = false;
    mutable QVector<SColumnKeys> m_sortKeys;
    // By connection: whether each device's channels row is shown.
    mutable QHash<QUuid, QHash<QUuid, bool>> m_shownChannelsRows;
    mutable int m_filteredUnkept = 0;
    mutable int m_lookedUpUnkept = 0;
    enum EShown : quint8 { EUnknown, EYes, ENo };
    mutable EShown m_anyChannelsRowShown = EUnknown;
    QVector<QMetaObject::Connection> m_sourceWatch;
};

} // namespace OXTGui
