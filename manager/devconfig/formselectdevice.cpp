#include "formselectdevice.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "clientconnection.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "model/corefunctions.h"
#include "model/device.h"
#include "model/devicetypes.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"
#include "shell/uploadfiles.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;
using OXTCore::COXTKVT80SerialNumber;

namespace {

std::function<void(CFormSelectDevice *)> &shownHook()
{
    static std::function<void(CFormSelectDevice *)> hook;
    return hook;
}

QString text(const char *source)
{
    return QCoreApplication::translate("FormSelectDevice", source);
}

QString serialText(const COXTKVT80SerialNumber &serial)
{
    return text("Model %1, number %2, release %3, serial %4")
        .arg(serial.model())
        .arg(serial.number())
        .arg(serial.release())
        .arg(serial.serial());
}

bool isMediaFile(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("mp4") || suffix == QLatin1String("avi") || suffix == QLatin1String("dav");
}

void addSubdivisions(QComboBox *combo, const QMap<QUuid, OXTCore::COXTSubdivision *> &subdivisions, int depth)
{
    for (OXTCore::COXTSubdivision *subdivision : subdivisions) {
        combo->addItem(QString(depth * 4, QLatin1Char(' ')) + subdivision->name(),
                       QVariant::fromValue(subdivision->objectGuid()));
        addSubdivisions(combo, subdivision->subdivisions(), depth + 1);
    }
}

enum EDeviceColumn { ColumnName, ColumnType, ColumnSerial, DeviceColumnCount };
constexpr int kDeviceGuidRole = CFormSelectDevice::DeviceGuidRole;
constexpr int kSubdivisionGuidRole = CFormSelectDevice::SubdivisionGuidRole;
constexpr int kSerialRole = CFormSelectDevice::SerialRole;

} // namespace

CFormSelectDevice::CFormSelectDevice(const QString &filePath, QWidget *parent, Qt::WindowFlags flags,
                                     const QStringList &files)
    : CManagerSavedGeometryDialog(parent, flags)
    , m_filePath(filePath)
    , m_files(files)
{
    setObjectName(QStringLiteral("FormSelectDevice"));
    setWindowTitle(text("Choose the device of the data"));
    m_media = isMediaFile(filePath);
    // Files handed over for conversion come back through slotConversionFinished.
    m_filesReady = !m_media || files.isEmpty();
    const QString suffix = QFileInfo(filePath).suffix().toLower();
    if (suffix == QLatin1String("json"))
        m_fileSerialKnown = readJsonSerialNumber(filePath, &m_fileSerial);
    else if (m_media)
        m_fileSerialKnown = OXTCore::serialNumberFromFileName(QFileInfo(filePath).fileName(), &m_fileSerial);

    m_fileLabel = new QLabel(QFileInfo(filePath).fileName(), this);
    m_fileLabel->setObjectName(QStringLiteral("labelFile"));
    m_fileLabel->setTextFormat(Qt::PlainText);
    m_fileLabel->setToolTip(filePath);
    m_serialLabel = new QLabel(m_fileSerialKnown ? serialText(m_fileSerial) : text("Not named in the file"), this);
    m_serialLabel->setObjectName(QStringLiteral("labelSerialNumber"));
    m_connections = new QComboBox(this);
    m_connections->setObjectName(QStringLiteral("comboBoxConnections"));
    m_devices = new QTreeWidget(this);
    m_devices->setObjectName(QStringLiteral("treeWidgetDevices"));
    m_devices->setColumnCount(DeviceColumnCount);
    m_devices->setHeaderLabels({text("Device"), text("Type"), text("Serial number")});
    m_devices->setRootIsDecorated(false);
    m_devices->setSortingEnabled(true);
    m_devices->sortByColumn(ColumnName, Qt::AscendingOrder);
    m_devices->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_subdivisions = new QComboBox(this);
    m_subdivisions->setObjectName(QStringLiteral("comboBoxSubdivisions"));
    m_camera = new QSpinBox(this);
    m_camera->setObjectName(QStringLiteral("spinBoxCamera"));
    m_camera->setRange(1, 99);
    m_filesLabel = new QLabel(this);
    m_filesLabel->setObjectName(QStringLiteral("labelFiles"));
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto *form = new QFormLayout;
    form->addRow(text("File:"), m_fileLabel);
    form->addRow(text("Device in the file:"), m_serialLabel);
    form->addRow(text("Server connection:"), m_connections);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_devices, 1);
    auto *lower = new QFormLayout;
    lower->addRow(text("Subdivision:"), m_subdivisions);
    if (m_media) {
        lower->addRow(text("Camera number:"), m_camera);
        lower->addRow(text("Files:"), m_filesLabel);
    } else {
        m_camera->hide();
        m_filesLabel->hide();
    }
    layout->addLayout(lower);
    layout->addWidget(m_buttons);
    resize(560, 420);

    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_connections, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { fillDevices(); });
    connect(m_devices, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (item) {
            const int index = m_subdivisions->findData(item->data(0, kSubdivisionGuidRole));
            if (index >= 0)
                m_subdivisions->setCurrentIndex(index);
        }
        updateOkButton();
    });
    fillConnections();
    showFileCount();
    updateOkButton();
}

CFormSelectDevice::~CFormSelectDevice() = default;

void CFormSelectDevice::setShownHook(std::function<void(CFormSelectDevice *)> hook)
{
    shownHook() = std::move(hook);
}

void CFormSelectDevice::showEvent(QShowEvent *event)
{
    CManagerSavedGeometryDialog::showEvent(event);
    if (!shownHook())
        return;
    QPointer<CFormSelectDevice> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && shownHook())
            shownHook()(self);
    });
}

void CFormSelectDevice::fillConnections()
{
    m_connections->clear();
    for (CClientConnection *connection : CClientConnectionHolder::instance()->connections()) {
        if (connection->state() == CClientConnection::Connected)
            m_connections->addItem(connection->name(), QVariant::fromValue(connection->guid()));
    }
    fillDevices();
}

QUuid CFormSelectDevice::currentConnectionGuid() const
{
    return m_connections->currentData().value<QUuid>();
}

void CFormSelectDevice::fillDevices()
{
    m_devices->clear();
    CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(currentConnectionGuid());
    QTreeWidgetItem *matching = nullptr;
    m_subdivisions->clear();
    m_subdivisions->addItem(text("Not chosen"), QVariant::fromValue(QUuid()));
    if (connection) {
        CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
        OXTCore::COXTSystem *system = mirror.storage() ? mirror.storage()->system() : nullptr;
        if (system && system->stuffHolder())
            addSubdivisions(m_subdivisions, system->stuffHolder()->subdivisions(), 0);
        if (system && system->deviceHolder()) {
            for (OXTCore::COXTDevice *device : system->deviceHolder()->devices()) {
                auto *state = dynamic_cast<OXTCore::COXTKVT80DeviceState *>(device->deviceState());
                if (!state || device->hiden())
                    continue;
                auto *item = new QTreeWidgetItem;
                item->setText(ColumnName, device->deviceName());
                item->setText(ColumnType,
                              OXTCore::CSystemSingleton::instance()->deviceTypeName(device->deviceType()));
                item->setData(0, kDeviceGuidRole, QVariant::fromValue(device->objectGuid()));
                item->setData(0, kSubdivisionGuidRole, QVariant::fromValue(device->subDivisionGuid()));
                if (const COXTKVT80SerialNumber *serial = state->serialNumber()) {
                    item->setText(ColumnSerial, serial->toUpperHex());
                    item->setData(0, kSerialRole, serial->toByteArray());
                    if (m_fileSerialKnown && !matching && *serial == m_fileSerial)
                        matching = item;
                }
                m_devices->addTopLevelItem(item);
            }
        }
    }
    QTreeWidgetItem *chosen = matching ? matching : m_devices->topLevelItem(0);
    if (chosen)
        m_devices->setCurrentItem(chosen);
    updateOkButton();
}

void CFormSelectDevice::showFileCount()
{
    if (!m_filesReady) {
        m_filesLabel->setText(text("Preparing the files..."));
        return;
    }
    m_filesLabel->setText(
        QCoreApplication::translate("FormSelectDevice", "%n file(s) ready to be sent", nullptr, m_files.size()));
}

void CFormSelectDevice::updateOkButton()
{
    const bool ready = !currentConnectionGuid().isNull() && m_devices->currentItem() && m_filesReady;
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(ready);
}

QUuid CFormSelectDevice::getServerConnectionGuid() const
{
    return currentConnectionGuid();
}

QUuid CFormSelectDevice::getSelectedDeviceGuid() const
{
    QTreeWidgetItem *item = m_devices->currentItem();
    return item ? item->data(0, kDeviceGuidRole).value<QUuid>() : QUuid();
}

QUuid CFormSelectDevice::getSubdivisionGuid() const
{
    return m_subdivisions->currentData().value<QUuid>();
}

QByteArray CFormSelectDevice::getSerialNumber() const
{
    if (m_fileSerialKnown)
        return m_fileSerial.toByteArray();
    QTreeWidgetItem *item = m_devices->currentItem();
    return item ? item->data(0, kSerialRole).toByteArray() : QByteArray();
}

std::unique_ptr<COXTKVT80SerialNumber> CFormSelectDevice::getSerialNumberObject() const
{
    auto serial = std::make_unique<COXTKVT80SerialNumber>();
    if (m_fileSerialKnown)
        serial->copyWordsFrom(m_fileSerial);
    else
        serial->fromByteArray(getSerialNumber());
    return serial;
}

int CFormSelectDevice::getCameraNumber() const
{
    return m_camera->value();
}

void CFormSelectDevice::slotConversionFinished(const QStringList &resultPaths)
{
    m_files = resultPaths;
    m_filesReady = true;
    showFileCount();
    updateOkButton();
}

} // namespace OXTGui
