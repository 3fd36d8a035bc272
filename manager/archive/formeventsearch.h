#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QUuid>
#include <QVector>

#include "archive/eventkinds.h"
#include "widgets/managerwaitdialog.h"

class QComboBox;
class QDateEdit;
class QFormLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QSortFilterProxyModel;
class QSplitter;
class QStandardItemModel;
class QTreeView;
class QVBoxLayout;
class QWidget;

namespace OXTCore {
class COXTDBKVT80ArchiveChannelsInfo;
}

namespace OXTGui {

// One event found by a search: when it happened and how it reads.
struct SFoundEvent
{
    QDateTime at;
    QString text;
};

// The events of the kinds among the answer's days, worded, in time order
// (events of the same moment in the order they were recorded). A day whose
// data is damaged gives the events read before the damage.
QVector<SFoundEvent> collectFoundEvents(const OXTCore::COXTDBKVT80ArchiveChannelsInfo *info,
                                        const QList<const SEventKindInfo *> &kinds);
// Replaces the rows of the results model (Date, Time, Event) with the events;
// the date shows on the first row of each date.
void fillEventResults(QStandardItemModel *results, const QVector<SFoundEvent> &events);

// The layout of the event search (form "CFormEventSearch").
struct SFormEventSearchUi
{
    QSplitter *splitter = nullptr;
    QWidget *layoutWidget = nullptr;
    QVBoxLayout *verticalLayout_2 = nullptr;
    QGroupBox *groupBoxDateInterval = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QHBoxLayout *horizontalLayout_3 = nullptr;
    QRadioButton *radioButtonDateIntervalStandard = nullptr;
    QRadioButton *radioButtonDateIntevalCustom = nullptr;
    QComboBox *comboBoxDateIntervalStandard = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QFormLayout *formLayout = nullptr;
    QLabel *labelDateIntervalFrom = nullptr;
    QDateEdit *dateEditDateIntervalFrom = nullptr;
    QFormLayout *formLayout_2 = nullptr;
    QLabel *labelDateIntervalTo = nullptr;
    QDateEdit *dateEditDateIntervalTo = nullptr;
    QTreeView *treeViewSelectEvents = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QPushButton *pushButtonSearch = nullptr;
    QTreeView *treeViewTableEvents = nullptr;

    void setupUi(QDialog *dialog);

private:
    void setupIntervalGroup();
};

// Searches one device's stored archive for the event kinds the operator
// checks, over a standard or a custom interval of dates, and lists what it
// finds by date and time. The archive window runs it with exec() for its
// device and connection; it sends only the archive request of the search.
class CFormEventSearch : public CManagerWaitDialog
{
    Q_OBJECT

public:
    CFormEventSearch(const QUuid &deviceGuid, const QUuid &connectionGuid, QWidget *parent = nullptr,
                     Qt::WindowFlags flags = Qt::WindowFlags());
    ~CFormEventSearch() override;

    QString formName() const override { return QStringLiteral("FormEventSearch"); }

    const SFormEventSearchUi &form() const { return *ui; }
    // The device's type as the kinds list uses it (a portable memory unit
    // counts as model 7); 0 while the device was not found.
    int deviceType() const { return m_deviceType; }
    QStandardItemModel *kindsModel() const { return m_kindsModel; }
    QStandardItemModel *resultsModel() const { return m_resultsModel; }
    quint32 pendingRequestId() const { return m_pendingRequestId; }
    QList<const SEventKindInfo *> selectedKinds() const { return m_selectedKinds; }
    // The interval the next Search asks for.
    void dateInterval(QDate &from, QDate &to) const;

public slots:
    void slotPushButtonFindClick();
    void slotRadioButtonDataIntervalStandardToggled(bool checked);
    void slotRadioButtonDataIntervalCustomToggled(bool checked);
    void slotDateEditDateIntervalFromDateChanged(const QDate &date);
    void slotDateEditDateIntervalToDateChanged(const QDate &date);
    void slotConnectionGettedKvt80ArchiveChannelsInfoForSelectEvents(
        const QUuid &connectionGuid, uint clientDbRequestId,
        OXTCore::COXTDBKVT80ArchiveChannelsInfo *archiveChannelsInfo);
    // A wait for a connection that went away ends: its answer cannot come.
    void slotConnectionSystemDeinitialized(const QUuid &connectionGuid);

private:
    void fillStandardIntervals();
    void readDeviceType();
    void fillKindsList();
    void connectControls();
    void collectCheckedKinds();
    bool acceptsAnswer(const QUuid &connectionGuid, uint requestId,
                       const OXTCore::COXTDBKVT80ArchiveChannelsInfo *info) const;

    SFormEventSearchUi *ui = nullptr;
    QUuid m_deviceGuid;
    QUuid m_connectionGuid;
    int m_deviceType = 0;
    QStandardItemModel *m_kindsModel = nullptr;
    QSortFilterProxyModel *m_kindsProxy = nullptr;
    QStandardItemModel *m_resultsModel = nullptr;
    quint32 m_pendingRequestId = 0;
    QUuid m_pendingDeviceGuid;
    QList<const SEventKindInfo *> m_selectedKinds;
};

} // namespace OXTGui
