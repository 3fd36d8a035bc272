#pragma once

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <QWidget>

#include "model/corefunctions.h"

class QAction;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QSpacerItem;
class QStandardItemModel;
class QVBoxLayout;

namespace OXTClient {
class CClientConnectionHolder;
} // namespace OXTClient

namespace OXTCore {
class COXTGeoObjectsHolder;
class COXTSystem;
} // namespace OXTCore

namespace OXTGui {

class CClikingSlider;
class CCodesSortFilterProxyModel;

// The strip of a source selection that both forms share: its layouts, and
// the labels and combo boxes laid out from left to right.
struct SSourceSelectionRow
{
    QVBoxLayout *verticalLayout = nullptr;
    QScrollArea *scrollArea = nullptr;
    QWidget *scrollAreaWidgetContents = nullptr;
    QHBoxLayout *horizontalLayout_3 = nullptr;
    QHBoxLayout *horizontalLayoutMain = nullptr;
    QSpacerItem *spacerAfterChoice = nullptr;
    QHBoxLayout *horizontalLayoutTop = nullptr;
    QLabel *labelServerConnection = nullptr;
    QComboBox *comboBoxServerConnection = nullptr;
    QLabel *labelTypeOfInformation = nullptr;
    QComboBox *comboBoxTypeOfInformation = nullptr;
    QLabel *labelInforamtion = nullptr;
    QComboBox *comboBoxInformation = nullptr;

    // Children of contents, appended to row.
    void setupRow(QWidget *contents, QHBoxLayout *row);
    // The form's texts in its translation context.
    void retranslateRow(QWidget *form, const char *context);
};

// The choice of a live trend's source shared by the trend cell and the
// trends header: three combo boxes (server connection, type of information,
// information item, which is one device labelled by its directory entry of
// that type), the sort menu of the items, the update-speed slider, and the
// lists kept current as each connection's mirrored directory changes.
//
// What a change of selection leads to (a new chart, an announcement) and how
// a lost connection is bridged belong to the derived class.
class CTrendSourceSelection : public QWidget
{
    Q_OBJECT

public:
    // Data roles of the information items.
    enum EItemRole {
        DeviceGuidRole = Qt::UserRole,
        CodesRole = Qt::UserRole + 1,
        SubdivisionGuidRole = Qt::UserRole + 2,
        SortCodesRole = Qt::UserRole + 3,
        SortNamesRole = Qt::UserRole + 4,
    };
    // The right a connection's account needs for its devices to be watched.
    static constexpr int WatchTrendsOperation = 21;

    ~CTrendSourceSelection() override;

    QUuid connectionGuid() const;
    int codeType() const;
    QUuid deviceGuid() const;
    int timeout() const;
    // Emits no signalTimeoutChanged.
    void setTimeout(int ms);

    void fillServerConnections();
    void fillInformation();
    // Appends the device's item when the device qualifies for the type.
    void addInformationItem(OXTCore::COXTSystem *system, const QUuid &deviceGuid, int codeType);

    // Filters for the devices whose reported codes denote the cluster or the
    // well. The caller holds the connection's read lock.
    static QList<OXTCore::TMapKVT80CodeTypeString> makeClusterCodeCombinations(OXTCore::COXTGeoObjectsHolder *geo,
                                                                              const QString &clusterCode,
                                                                              const QUuid &fieldGuid);
    static QList<OXTCore::TMapKVT80CodeTypeString> makeWellCodeCombinations(OXTCore::COXTGeoObjectsHolder *geo,
                                                                           const QString &wellCode,
                                                                           const QUuid &fieldGuid,
                                                                           const QUuid &clusterGuid);
    // Whether an item's codes match at least one filter (trimmed, a null
    // and an empty code alike).
    static bool codesMatchFilters(const OXTCore::TMapKVT80CodeTypeString &codes,
                                  const QList<OXTCore::TMapKVT80CodeTypeString> &filters);

    // Re-add the matching items from the system; the caller holds the lock.
    void refreshDeviceItem(OXTCore::COXTSystem *system, const QUuid &deviceGuid);
    void refreshItemsByCodeMaps(OXTCore::COXTSystem *system, const QList<OXTCore::TMapKVT80CodeTypeString> &filters);
    void refreshItemsByCodes(OXTCore::COXTSystem *system, int key, const QStringList &codes,
                             const QList<QUuid> &subdivisionGuids);
    void refreshItemsBySubdivision(OXTCore::COXTSystem *system, const QUuid &subdivisionGuid);

    // The parts, for the owners and for tests.
    QComboBox *serverConnectionComboBox() const { return m_serverConnection; }
    QComboBox *typeOfInformationComboBox() const { return m_typeOfInformation; }
    QComboBox *informationComboBox() const { return m_information; }
    QStandardItemModel *informationModel() const { return m_informationModel; }
    CCodesSortFilterProxyModel *informationProxy() const { return m_informationProxy; }
    QMenu *sortMenu() const { return m_sortMenu; }
    QAction *sortByCodesAction() const { return m_actionSortByCodes; }
    QAction *sortByNamesAction() const { return m_actionSortByNames; }
    CClikingSlider *speedSlider() const { return m_speedSlider; }
    QPushButton *settingsButton() const { return m_settingsButton; }

signals:
    void signalTimeoutChanged(uint);
    void signalTrendsChanged(QUuid newConnectionGuid, QUuid newDeviceGuid, QUuid oldConnectionGuid,
                             QUuid oldDeviceGuid);

public slots:
    void slotServerConnectionComboCurrentIndexChanged(int index);
    void slotTypeOfInformationComboCurrentIndexChanged(int index);
    void slotInformationComboCurrentIndexChanged(int index);
    void slotSpeedSliderValueChanged(int value);
    void slotComboBoxInformationContextMenuRequested(QPoint pos);
    void slotActionSortByCodes(bool checked);
    void slotActionSortByCodes() { slotActionSortByCodes(false); }
    void slotActionSortByNames(bool checked);
    void slotActionSortByNames() { slotActionSortByNames(false); }
    virtual void slotClickedSettings() = 0;

    void slotConnectionAddedDevice(QUuid connectionGuid, QUuid deviceGuid);
    void slotConnectionDeletedDevice(QUuid connectionGuid, QUuid deviceGuid);
    virtual void slotConnectionSystemInitialized(QUuid connectionGuid) = 0;
    virtual void slotConnectionSystemDeinitialized(QUuid connectionGuid) = 0;
    void slotConnectionChangedName(QUuid connectionGuid, QString name);
    void slotConnectionChangedOXTObject(QUuid connectionGuid, QUuid oxtObjectGuid, uint baseClassId, uint offset,
                                        QVariant additionalInfo, QVariant oldValue);
    void slotConnectionAddedBrigade(QUuid connectionGuid, QUuid brigadeGuid, QUuid subdivisionGuid);
    void slotConnectionRemovedBrigade(QUuid connectionGuid, QUuid brigadeGuid, QUuid subdivisionGuid,
                                      QString brigadeCode);
    void slotConnectionAddedWork(QUuid connectionGuid, QUuid workGuid, QUuid subdivisionGuid);
    void slotConnectionRemovedWork(QUuid connectionGuid, QUuid workGuid, QUuid subdivisionGuid, QString workCode);
    void slotConnectionAddedField(QUuid connectionGuid, QUuid fieldGuid);
    void slotConnectionRemovedField(QUuid connectionGuid, QUuid fieldGuid, QString fieldCode);
    void slotConnectionAddedCluster(QUuid connectionGuid, QUuid clusterGuid, QUuid fieldGuid);
    void slotConnectionRemovedCluster(QUuid connectionGuid, QUuid clusterGuid, QString clusterCode, QUuid fieldGuid);
    void slotConnectionAddedWell(QUuid connectionGuid, QUuid wellGuid, QUuid parentGuid);
    void slotConnectionRemovedWell(QUuid connectionGuid, QUuid wellGuid, QString wellCode, QUuid fieldGuid,
                                   QUuid clusterGuid);
    void slotConnectionSettedCodesIndicatingAbsenceOfGeoObject(QUuid connectionGuid, OXTCore::EKVT80CodeType codeType,
                                                               QStringList oldCodesIndicatingAbsence);
    void slotConnectionRemovedSubdivision(QUuid connectionGuid, QUuid subdivisionGuid);

protected:
    // What happened to the selection, for selectionChanged.
    enum ESelectionChange {
        ConnectionChosen,
        TypeChosen,
        InformationChosen,
        DeviceAdded,
        DeviceDeleted,
    };

    CTrendSourceSelection(QWidget *parent, Qt::WindowFlags flags);

    // The construction steps the derived class runs once its form stands:
    // the row's combo boxes, the sort menu, then the settings button and the
    // speed slider appended to the top layout, then the types and the model.
    void buildSelection(const SSourceSelectionRow &row, QHBoxLayout *topLayout);
    void connectSelection();
    // Undoes connectSelection, before the parts are torn down.
    void disconnectSelection();

    // Runs where the lists changed the selection: the cell re-creates its
    // chart, the header announces.
    virtual void selectionChanged(ESelectionChange change) = 0;
    // The cell leaves out the video surveillance units; the header does not.
    virtual bool listsDeviceType(int deviceType) const;

    // Steps 1 to 4 of selecting a given trend; false when the connection or
    // the type is not offered (the combo boxes then stay as they were).
    bool selectTrendQuietly(const QUuid &connectionGuid, int codeType, const QUuid &deviceGuid);
    // Refills the connections with their handler off and makes the one
    // current before current again; true when it is still listed. The
    // handler is connected again when it is, or when reconnectAnyway.
    bool refillServerConnections(bool reconnectAnyway);

    // Each handler connection exists once: these remove and make it again.
    void connectServerConnectionCombo();
    void disconnectServerConnectionCombo();
    void connectTypeCombo();
    void disconnectTypeCombo();
    void connectInformationCombo();
    void disconnectInformationCombo();
    void connectSpeedSlider();
    void disconnectSpeedSlider();

    // The index of the last item whose data equals the value; -1 when none.
    static int lastIndexOfData(const QComboBox *comboBox, const QVariant &value, int role = Qt::UserRole);
    // Makes the first item with that device GUID current; false when none.
    bool selectDeviceItem(const QUuid &deviceGuid);
    // The exact, case-sensitive text match of slotShowChannel; -1 when none.
    static int exactTextIndex(const QComboBox *comboBox, const QString &text);

    // The trend kept while the only connection is away: null, 0 and null
    // when none is kept.
    bool hasSavedTrendChoice() const;
    void saveCurrentTrend();
    void clearSavedTrend();

    QUuid lastConnectionGuid;
    QUuid lastDeviceGuid;
    QUuid savedConnectionGuid;
    int savedCodeType = 0;
    QUuid savedDeviceGuid;

private:
    void createSortMenu();
    void createSettingsButton(QHBoxLayout *layout);
    void createSpeedSlider(QHBoxLayout *layout);
    void setupTypesAndInformationModel();

    // The directory slots' common checks; the system under the lock when
    // they pass. The locker must outlive the use of the system.
    bool currentSelectionConcerns(const QUuid &connectionGuid, const QList<int> &types) const;
    template <typename TAction>
    void withMirror(const QUuid &connectionGuid, const QList<int> &types, TAction action);
    // The frame of the four refresh procedures.
    template <typename TMatch>
    void refreshItems(OXTCore::COXTSystem *system, TMatch matches, bool addDeviceAnyway = false,
                      const QUuid &device = QUuid());
    void refreshDeviceAddedOrDeleted(const QUuid &connectionGuid, bool added);
    void updateGeoObjectItems(OXTCore::COXTSystem *system, const QUuid &objectGuid, uint offset,
                              const QVariant &oldValue);
    void updateBrigadeOrWorkItems(OXTCore::COXTSystem *system, const QUuid &objectGuid, bool work, uint offset,
                                  const QVariant &additionalInfo, const QVariant &oldValue);
    void addPlaceholderIfEmpty();

    QComboBox *m_serverConnection = nullptr;
    QComboBox *m_typeOfInformation = nullptr;
    QComboBox *m_information = nullptr;
    QStandardItemModel *m_informationModel = nullptr;
    CCodesSortFilterProxyModel *m_informationProxy = nullptr;
    QMenu *m_sortMenu = nullptr;
    QAction *m_actionSortByCodes = nullptr;
    QAction *m_actionSortByNames = nullptr;
    CClikingSlider *m_speedSlider = nullptr;
    QPushButton *m_settingsButton = nullptr;
    // The holder the connection slots are tied to; a holder released at exit
    // is not made anew by a view that goes after it.
    QPointer<OXTClient::CClientConnectionHolder> m_holder;
};

} // namespace OXTGui
