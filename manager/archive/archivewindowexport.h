#pragma once


#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QItemSelection>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include "archive/archiverequests.h"
#include "archive/productivityanalysis.h"
#include "charts/channelschart.h"
#include "charts/printreportdata.h"
#include "model/corefunctions.h"
#include "video/mediafileinfo.h"
#include "widgets/managerwaitdialog.h"

class QAction;
class QFrame;
class QGroupBox;
class QItemSelectionModel;
class QMenu;
class QPrinter;
class QSplitter;
class QStandardItem;
class QStandardItemModel;
class QTimer;
class QVBoxLayout;

namespace OXTClient {
class CClientConnection;
}

namespace OXTCore {
class COXTDBKVT80ArchiveChannelsInfo;
class COXTDBKVT80ArchiveCodesInfo;
class COXTDevice;
class COXTMediaInfo;
class COXTSubdivision;
class COXTSystem;
} // namespace OXTCore


namespace OXTGui {

class CFormArchive;

class CAnalysisProductivity;
class COXTFrontDisplayArchiveChartStateHolder;
class CMediaPlayerWidget;
struct SChannelCurveData;

// The archive window's CSV export of a chart's visible curves.
class CArchiveWindowExport
{
public:
    explicit CArchiveWindowExport(CFormArchive &owner)
        : w(owner)
    {
    }

    // The CSV export of a chart's visible curves.
    static void alignCurvesForExport(const QList<SChannelCurveData *> &curves, QList<quint64> &rowTimes,
                                     QList<QList<double>> &columns);
    // The whole file text (line ends "\n"; the writer makes them CR LF).
    static QString chartCsvText(const QList<SChannelCurveData *> &curves);
    // The error box of a file that could not be written.
    void showWriteErrorMessage(const QString &reason);

private:
    CFormArchive &w;
};

} // namespace OXTGui
