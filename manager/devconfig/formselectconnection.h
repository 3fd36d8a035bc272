#pragma once

#include <QBitArray>
#include <QUuid>

#include "widgets/managerdialog.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

namespace OXTCore {
class COXTKVT80SerialNumber;
}

namespace OXTGui {

// Picks one of the connected servers whose account may do what follows:
// add a device found in an uploaded file (the file's serial number is
// named), or load directories from a file (with the directories to load).
// The dialog sends nothing; its opener reads the choice after acceptance.
class CFormSelectConnection : public CManagerSavedGeometryDialog
{
    Q_OBJECT

public:
    // Adding the device: the connections whose account may add devices and
    // upload data; `connectionGuid` comes chosen when it is listed.
    CFormSelectConnection(const OXTCore::COXTKVT80SerialNumber *serialNumber, QUuid connectionGuid,
                          QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    // Loading directories: the connections whose account may edit them.
    explicit CFormSelectConnection(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CFormSelectConnection() override;

    QString formName() const override { return QStringLiteral("FormSelectConnection"); }

    // Null when nothing, or the "no connections" line, is current.
    QUuid getServerConnectionGuid() const;
    // Subdivisions with brigades and works, geo-objects, devices; all false
    // when adding a device.
    QBitArray getSelectedDirectories() const;

public slots:
    void slotConnectionSystemInitialized(QUuid connectionGuid);
    void slotConnectionSystemDeinitialized(QUuid connectionGuid);

private:
    void buildForm();
    void fillServerConnections();
    void refresh();

    QList<int> m_operations;
    QUuid m_preselected;
    QLabel *m_labelText = nullptr;
    QComboBox *m_connections = nullptr;
    QFrame *m_frameDirectories = nullptr;
    QCheckBox *m_divisions = nullptr;
    QCheckBox *m_geoObjects = nullptr;
    QCheckBox *m_devices = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace OXTGui
