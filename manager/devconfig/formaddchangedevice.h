/*
 * Declares a dialog whose mode, widgets and choices live in one object. Project objects reach the
 * constructors and slots as GUIDs, so code here has to look an object up again when it needs it
 * and cope with its being gone. Slots take in news from the connections while the form is open;
 * the result leaves through the getters and createMessage().
 */
#pragma once

#include <QPointF>
#include <QUuid>
#include <QVariant>

#include "widgets/managerwaitdialog.h"

namespace OXTCore {
// Model types appear below just as pointers or references, so forward declarations are enough and
// this header pulls in no model header. A source file that uses their members has to include the
// model header itself.
class COXTDevice;
class COXTMessage;
class COXTSubdivision;
} // namespace OXTCore

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class QStandardItem;
class QStandardItemModel;
class QTabWidget;
class QVBoxLayout;

namespace OXTGui {

class CBaseInterviewWidget;
class CBaseParametersWidget;
class CTreeComboBox;

// The dialog that adds a device to a service's project (null device GUID) or
// changes a stored device. It never touches the mirror: after exec() returned
// Accepted the opener sends createMessage() on the connection of
// getServerConnectionGuid() and keeps the icon and interview choices.
class CFormAddChangeDevice : public CManagerWaitDialog
{
    Q_OBJECT

public:
    // The third argument picks the overload: a QWidget pointer, or nothing, lands here, while a
    // string needs the serial number after it and selects the other constructor.
    CFormAddChangeDevice(const QUuid &connectionGuid, const QUuid &deviceGuid, QWidget *parent = nullptr,
                         Qt::WindowFlags flags = Qt::WindowFlags());
    // For a candidate that reported itself over the instruments' TCP listener.
    CFormAddChangeDevice(const QUuid &connectionGuid, const QUuid &deviceGuid, const QString &model,
                         const QString &serialNumber, QWidget *parent = nullptr,
                         Qt::WindowFlags flags = Qt::WindowFlags());
    ~CFormAddChangeDevice() override;

    // The add-device or change message; null when there is nothing to send.
    OXTCore::COXTMessage *createMessage();
    QUuid getServerConnectionGuid() const;
    int getIconIndex() const;
    bool isInterviewEnabled() const;
    void setLocation(const QPointF &point);

    QString formName() const override { return QStringLiteral("FormAddChangeDevice"); }

public slots:
    void accept() override;
    void slotLoadSettings() override;
    void slotFinished() override;

    // QComboBox sends index -1 when its list is cleared or nothing is current, so the three index
    // slots can be called with a negative value, which is not a row.
    void slotServerConnectionComboCurrentIndexChanged(int index);
    void slotConnectionComboCurrentIndexChanged(int index);
    void slotDeviceTypeComboCurrentIndexChanged(int index);
    void slotGettedAvailableComPorts(const QStringList &ports, const QUuid &guidParameterWidget);
    // The connection holder is shared by the connections, so this slot and those below get the
    // connection GUID: the news may concern a server other than the chosen one.
    void slotConnectionSystemDeinitialized(const QUuid &connectionGuid);
    void slotConnectionSystemInitialized(const QUuid &connectionGuid);
    void slotConnectionDeletedDevice(const QUuid &connectionGuid, const QUuid &deviceGuid);
    void slotConnectionAddedSubdivision(const QUuid &connectionGuid, const QUuid &subdivisionGuid,
                                        const QUuid &parentSubdivisionGuid);
    void slotConnectionRemovedSubdivision(const QUuid &connectionGuid, const QUuid &subdivisionGuid);
    // baseClassId and offset belong together: the offset is a property id that has a meaning just
    // within its class. formselectdevice.cpp reads the same signal so, comparing offset with
    // COXTDevice::SubDivisionGuidPropertyId once the class id is COXTDevice::ClassID.
    void slotConnectionChangedOXTObject(const QUuid &connectionGuid, const QUuid &oxtObjectGuid, uint baseClassId,
                                        uint offset, const QVariant &additionalInfo, const QVariant &oldValue);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void buildForm();
    // One function per group of the form, in the order they are built.
    QFormLayout *buildTopRows(QWidget *&subdivisionWidget, QVBoxLayout *&subdivisionLayout);
    QWidget *buildConnectionTab();
    QWidget *buildInterviewTab();
    QWidget *buildGeoTab();
    QWidget *buildGraphicsTab();
    QHBoxLayout *buildButtons();
    void initForm();
    void fillServerConnections();
    void fillSubdivisions();
    void fillDeviceTypes();
    void fillIcons();
    void refreshSubdivisions();
    void refillServerConnections(bool deinitialized);
    bool findSubdivisionIndex(const QUuid &guid, QModelIndex *found) const;
    void loadDevice();
    void showIncompleteDevice();
    void selectComboData(QComboBox *combo, int data);
    void selectComboText(QComboBox *combo, const QString &text);
    void rebuildParametersWidget();
    void updateOkButton();
    QUuid currentSubdivisionGuid() const;
    // Derived from m_deviceGuid at each call, so there is no second flag that could disagree with
    // it. Assigning m_deviceGuid later would switch the mode of an open form.
    bool isAddMode() const { return m_deviceGuid.isNull(); }
    // The change records of the form against the device; appended to *message.
    void collectChanges(OXTCore::COXTMessage **message, const OXTCore::COXTDevice *device);
    OXTCore::COXTMessage *createAddMessage();

    QUuid m_connectionGuid;
    QUuid m_deviceGuid;
    QString m_model;
    // Sixteen digits, the width of four 16-bit words in hexadecimal (4 x 4), so the text has full
    // length even when the constructor without a serial number is used.
    QString m_serialNumber = QStringLiteral("0000000000000000");
    bool m_fitHeight = false;
    bool m_reactToConnectionType = true;
    bool m_serverConnectionAvailable = true;
    bool m_subdivisionAvailable = true;

    // The pointers start null, so code that runs before the form is built can test them instead of
    // reading an undefined value.
    QComboBox *m_serverConnection = nullptr;
    CTreeComboBox *m_subdivision = nullptr;
    QStandardItemModel *m_subdivisionModel = nullptr;
    QComboBox *m_deviceType = nullptr;
    QTabWidget *m_tabs = nullptr;
    QComboBox *m_connectionType = nullptr;
    QVBoxLayout *m_connectionParameters = nullptr;
    QSpinBox *m_interviewTimeout = nullptr;
    QSpinBox *m_waitAnswerTimeout = nullptr;
    QSpinBox *m_attempts = nullptr;
    QCheckBox *m_enableInterview = nullptr;
    QFrame *m_lineInterview = nullptr;
    QWidget *m_interviewPanel = nullptr;
    QVBoxLayout *m_interviewParameters = nullptr;
    QDoubleSpinBox *m_latitude = nullptr;
    QDoubleSpinBox *m_longitude = nullptr;
    QCheckBox *m_useGeoObjectsData = nullptr;
    QComboBox *m_icon = nullptr;
    QPushButton *m_ok = nullptr;
    QLabel *m_incompleteNote = nullptr;
    bool m_incompleteDevice = false;
    CBaseParametersWidget *m_parametersWidget = nullptr;
    CBaseInterviewWidget *m_interviewWidget = nullptr;
};

} // namespace OXTGui
