#pragma once


#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QItemSelection>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QUuid>

#include "archive/archivedirectorychange.h"
#include "archive/archiverequests.h"
#include "archive/archivetabdecoder.h"
#include "model/corefunctions.h"

class QAction;
class QFrame;
class QGroupBox;
class QPrinter;
class QItemSelectionModel;
class QMenu;
class QProgressDialog;
class QSplitter;
class QStandardItem;
class QStandardItemModel;
class QTimer;
class QVBoxLayout;

namespace OXTCore {
class COXTDBKVT80ArchiveCodesInfo;
class COXTDBKVT80ArchiveChannelsInfo;
class COXTMediaInfo;
class COXTSubdivision;
class COXTSystem;
} // namespace OXTCore


namespace OXTGui {

class CArchiveTabWidget;

class CChannelsChart;
class COXTFrontDisplayArchiveChartStateHolder;
struct SChannelCurveData;

// The archive tab's media player over the chart area and the chart states it
// keeps per device.
class CArchiveTabMedia
{
public:
    explicit CArchiveTabMedia(CArchiveTabWidget &owner)
        : w(owner)
    {
    }

    // The media player and the persisted chart states.
    void buildMediaList(OXTCore::COXTMediaInfo *mediaInfo, bool update);
    void showMediaPlayer(const QUuid &connectionGuid, const QUuid &deviceGuid, qint16 dayCount);
    void hideMediaPlayer();
    void movePositionMarkers(quint32 seconds);
    void saveChartStates();

private:
    CArchiveTabWidget &w;
};

} // namespace OXTGui
