#pragma once

#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>

#include "model/kvt80serialnumber.h"
#include "widgets/managerdialog.h"

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QSpinBox;
class QTreeWidget;

namespace OXTGui {

// The form in which the operator confirms where an uploaded file goes: it
// shows the instrument the file names (the "device" block of an instrument
// JSON file, or a video file's name), and lets the operator pick a connected
// service, one of its KVT-80 devices (the one with the file's serial number
// comes chosen), the subdivision and, for video files, the camera.
class CFormSelectDevice : public CManagerSavedGeometryDialog
{
    Q_OBJECT

public:
    CFormSelectDevice(const QString &filePath, QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags(),
                      const QStringList &files = QStringList());
    ~CFormSelectDevice() override;

    // The roles of the devices list's first column: the device's GUID, its
    // subdivision's GUID and its serial number's 8 bytes.
    enum : int { DeviceGuidRole = Qt::UserRole + 1, SubdivisionGuidRole, SerialRole };

    QString formName() const override { return QStringLiteral("FormSelectDevice"); }

    QUuid getServerConnectionGuid() const;
    QUuid getSelectedDeviceGuid() const;
    // Null when none is chosen.
    QUuid getSubdivisionGuid() const;
    // The 8 bytes of the file's serial number; the chosen device's when the
    // file names none.
    QByteArray getSerialNumber() const;
    std::unique_ptr<OXTCore::COXTKVT80SerialNumber> getSerialNumberObject() const;
    // 1 to 99.
    int getCameraNumber() const;
    QStringList files() const { return m_files; }
    // Whether the file itself named an instrument.
    bool fileNamesDevice() const { return m_fileSerialKnown; }

    // Called, from the event loop, each time a form has been shown: tests
    // answer the form through it as the operator would.
    static void setShownHook(std::function<void(CFormSelectDevice *)> hook);

public slots:
    // The converter's result replaces the files; the form can then be accepted.
    void slotConversionFinished(const QStringList &resultPaths);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillConnections();
    void fillDevices();
    void showFileCount();
    void updateOkButton();
    QUuid currentConnectionGuid() const;

    QString m_filePath;
    QStringList m_files;
    OXTCore::COXTKVT80SerialNumber m_fileSerial;
    bool m_fileSerialKnown = false;
    bool m_media = false;
    // Media files wait for the converter's result before they can be sent.
    bool m_filesReady = true;
    QLabel *m_fileLabel = nullptr;
    QLabel *m_serialLabel = nullptr;
    QComboBox *m_connections = nullptr;
    QTreeWidget *m_devices = nullptr;
    QComboBox *m_subdivisions = nullptr;
    QSpinBox *m_camera = nullptr;
    QLabel *m_filesLabel = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};

} // namespace OXTGui
