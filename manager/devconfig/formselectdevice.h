#pragma once

#include <QModelIndex>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <functional>
#include <memory>

#include "model/kvt80serialnumber.h"
#include "widgets/managerdialog.h"

class QComboBox;
class QFile;
class QFormLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItem;
class QStandardItemModel;
class QTreeView;
class QVBoxLayout;

namespace OXTCore {
class COXTDevice;
class COXTStuffHolder;
class COXTSubdivision;
class COXTSystem;
}

namespace OXTGui {

class CTreeComboBox;

// Ties a data file about to be uploaded to a device of a server's project:
// it reads the instrument's serial number the file carries (a device archive
// header, an instrument JSON file's "device", an exported archive's header,
// or a video file's name) and lists, for a chosen connection, the devices
// with that serial number. The operator confirms the connection, the device
// and a subdivision. When no connection has such a device, the dialog offers
// to add one: it sends a new hidden KVT-80 model 14 with that serial number.
class CFormSelectDevice : public CManagerSavedGeometryDialog
{
    Q_OBJECT

public:
    CFormSelectDevice(const QString &filePath, QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags(),
                      const QStringList &files = QStringList());
    ~CFormSelectDevice() override;

    // Roles of the devices table and of the subdivision tree.
    enum : int { DeviceGuidRole = Qt::UserRole, SortRole = Qt::UserRole + 1, SubdivisionGuidRole = Qt::UserRole + 2 };
    enum EColumn { ColumnModel, ColumnSerialNumber, ColumnBrigade, ColumnCount };

    QString formName() const override { return QStringLiteral("FormSelectDevice"); }

    QUuid getServerConnectionGuid() const;
    QUuid getSelectedDeviceGuid() const;
    QUuid getSubdivisionGuid() const;
    // The 8 bytes of the file's serial number.
    QByteArray getSerialNumber() const;
    std::unique_ptr<OXTCore::COXTKVT80SerialNumber> getSerialNumberObject() const;
    quint8 getCameraNumber() const { return m_cameraNumber; }
    QStringList getFiles() const { return m_files; }

    // Called, from the event loop, each time a dialog has been shown: tests
    // answer the dialog through it as the operator would.
    static void setShownHook(std::function<void(CFormSelectDevice *)> hook);
    // Asked when OK is pressed: false keeps the dialog open with the
    // operator's choice (the opener says why).
    void setAcceptCheck(std::function<bool()> check) { m_acceptCheck = std::move(check); }

public slots:
    void accept() override;
    void slotDataFileNotExists();
    void slotCouldNotOpenDataFile();
    void slotBadFormatOfDataFile();
    void slotSelectFirstRow();
    void slotAddDevice();
    void slotComboBoxServerConnectionsIndexChanged(int index);
    void slotComboBoxCameraNumberValueChanged(int value);
    void slotTreeViewDevicesDoubleClicked(QModelIndex index);
    void slotConnectionSystemInitialized(QUuid connectionGuid);
    void slotConnectionSystemDeinitialized(QUuid connectionGuid);
    void slotConnectionAddedDevice(QUuid connectionGuid, QUuid deviceGuid);
    void slotConnectionDeletedDevice(QUuid connectionGuid, QUuid deviceGuid);
    void slotConnectionChangedOXTObject(QUuid connectionGuid, QUuid oxtObjectGuid, uint baseClassId, uint offset,
                                        QVariant additionalInfo, QVariant oldValue);
    void slotConversionFinished(QStringList resultPaths);

    void slotLoadSettings() override;
    void slotFinished() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildForm();
    // False: a bad format.
    bool readArcHeader(QFile &file);
    bool readJsonIdentity(QFile &file);
    bool readOxt3Header(QFile &file);
    bool readMediaIdentity();

    void fillServerConnections();
    void refillConnections(bool initialized);
    void fillSubdivisions();
    void appendSubdivisionItems(const OXTCore::COXTSubdivision *subdivision, QStandardItem *parent);
    void selectSubdivision(const QUuid &subdivisionGuid);
    bool isSuitableDevice(const OXTCore::COXTDevice *device);
    void fillDevices();
    void appendDeviceRow(const OXTCore::COXTDevice *device, const OXTCore::COXTStuffHolder *stuff);
    bool selectConnectionWithSuitableDevices();
    void rebuildForCurrentConnection();
    int deviceRow(const QUuid &deviceGuid) const;
    void updateDeviceBrigade(int row, const OXTCore::COXTDevice *device, const OXTCore::COXTStuffHolder *stuff);
    void updateOkButton();
    QUuid currentConnectionGuid() const;

    struct SForm;
    SForm *m_form = nullptr;
    QString m_filePath;
    QStringList m_files;
    OXTCore::COXTKVT80SerialNumber m_serialNumber;
    QStandardItemModel *m_devicesModel = nullptr;
    QSortFilterProxyModel *m_sortProxy = nullptr;
    quint8 m_cameraNumber = 1;
    QStandardItemModel *m_subdivisionModel = nullptr;
    CTreeComboBox *m_subdivisionCombo = nullptr;
    QUuid m_addDeviceConnection;
    bool m_ready = false;
    bool m_waitingConversion = false;
    std::function<bool()> m_acceptCheck;
};

} // namespace OXTGui
