#pragma once

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QPainterPath>
#include <QRect>
#include <QString>
#include <QStyledItemDelegate>

namespace OXTGui {

// Column 0 of the devices tree: gives a channels row its height. Also holds
// the records that describe a channels row, which its source items keep.
class CChannelsItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // One channel of a channels row.
    struct SChannelInfo
    {
        quint16 code = 0;
        QString name;
        QString symbol;
        QString measure;
        QString value;
        QColor color;

        // Texts compared trimmed. The chip's tool tip is not kept here: the
        // view asks for it when it is to be shown.
        bool operator==(const SChannelInfo &other) const;
        bool operator!=(const SChannelInfo &other) const { return !(*this == other); }
        // By the code's low byte, then its high byte.
        bool operator<(const SChannelInfo &other) const;
    };
    using SChannelInfoList = QList<SChannelInfo>;

    // One laid-out channel of a channels row, as the tree view computed it.
    struct SChannelCell
    {
        QRect rect;
        QString caption;
        QString value;
        QRect captionRect;
        QRect valueRect;
        QColor color;
        // Its place in the row's channel list.
        int channel = -1;
    };

    // The drawing state of one channels row. An empty button path means that
    // button is not shown; pressedButton is 0 none, 1 left, 2 right.
    struct SChannelsDrawInfo
    {
        QPainterPath leftButton;
        QPainterPath rightButton;
        QList<SChannelCell> channelCells;
        int firstChannel = 0;
        int lastChannel = 0;
        int pressedButton = 0;

        bool leftButtonContains(const QPoint &point) const;
        bool rightButtonContains(const QPoint &point) const;
        // The place in the channel list of the first cell that spans x, or -1.
        int channelAt(int x) const;
    };

    explicit CChannelsItemDelegate(QObject *parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    mutable int m_channelsRowHeight = -1;
};

// The height of a channels row under that delegate parent: computed once from
// the tree view's font and kept; -1 when the parent is no tree view.
int channelsRowHeight(const QObject *delegateParent, int &cached);

} // namespace OXTGui

Q_DECLARE_METATYPE(OXTGui::CChannelsItemDelegate::SChannelInfo)
// The list type is declared by Qt through QList; its names are registered
// when the library loads.
Q_DECLARE_METATYPE(OXTGui::CChannelsItemDelegate::SChannelsDrawInfo)
