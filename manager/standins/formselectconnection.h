#pragma once

#include <QBitArray>
#include <QDialog>
#include <QUuid>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace OXTGui {

// The least of the device-configuration forms that loading a directories
// file needs: the connected services whose account may edit directories,
// and the three groups of the file to load. The device-configuration forms
// replace it.
class CFormSelectConnection : public QDialog
{
    Q_OBJECT

public:
    explicit CFormSelectConnection(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // Null when none is chosen (or none is offered).
    QUuid getServerConnectionGuid() const;
    // Bit 0 subdivisions, brigades and works; bit 1 geo-objects; bit 2 devices.
    QBitArray getSelectedDirectories() const;

private:
    void fillServerConnections();

    QComboBox *m_connections = nullptr;
    QCheckBox *m_divisions = nullptr;
    QCheckBox *m_geoObjects = nullptr;
    QCheckBox *m_devices = nullptr;
    QPushButton *m_ok = nullptr;
};

} // namespace OXTGui
