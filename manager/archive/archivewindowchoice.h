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

// The archive window's choice of what to show: its settings file, the
// server connection and subdivision combos, the interval of dates and the
// shift, and the charts' display state kept per device. It works on the
// window's widgets and request members; the window's slots call it.
class CArchiveWindowChoice
{
public:
    explicit CArchiveWindowChoice(CFormArchive &owner)
        : w(owner)
    {
    }

    // The window's INI file (the dialog geometry lives there too).
    QString getSettingsPath() const;
    // Interval and shift.
    void getDateInterval(QDate &from, QDate &to) const;
    static QString hourText(qint8 hour);
    void updateShiftLabel();
    // Server connection and subdivision choice.
    void fillServerConnectionCombo();
    void fillSubdivisionCombo();
    void addSubdivisionItem(OXTCore::COXTSubdivision *subdivision, QStandardItem *parent);
    bool findSubdivisionIndex(const QUuid &guid, QModelIndex &index, QStandardItem *parent = nullptr) const;
    static void collectSubdivisionGuids(OXTCore::COXTSubdivision *subdivision, QList<QUuid> &guids,
                                        const QUuid &chosenGuid, bool inside);
    void refreshSubdivisionCombo();
    // The GUID of the current server connection item; null for "No available
    // server connections".
    QUuid currentConnectionGuid() const;
    void applyShiftToRequest();
    void saveChartsDisplayState();
    void shiftHours(int &startHour, int &durationHours) const;
    // The settings group of the current server connection.
    QString connectionSettingsGroup() const;
    // Refills the subdivision combo without running its slot.
    void refillSubdivisionComboQuietly();

private:
    CFormArchive &w;
};

} // namespace OXTGui
