/*
 * Matches a data file with a device of a connected project by the serial number found in the file
 * or its name. The constructor reads that number, then walks the connections until one has a
 * matching device; failing that, slotAddDevice() sends a new device to a server, and its row
 * appears when the connection reports it. The table follows later changes of devices, serial
 * numbers and brigades. Steps that open or close dialogs are posted with zero timers, so that they
 * run from the event loop after the constructor. OK depends on the selected row and
 * m_waitingConversion.
 */
#include "devconfig/formselectdevice.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QSpacerItem>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtEndian>

#include <array>
#include <functional>

#include "clientconnection.h"
#include "connectionholder.h"
#include "devconfig/connectedproject.h"
#include "devconfig/formselectconnection.h"
#include "mirrorlocker.h"
#include "model/accountoperations.h"
#include "model/archivestate.h"
#include "model/channel.h"
#include "model/connectioninfo.h"
#include "model/corefunctions.h"
#include "model/device.h"
#include "model/devicetypes.h"
#include "model/kernelinfo.h"
#include "model/kvt80serialnumber.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/presentobjects.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"
#include "widgets/subdivisionitems.h"
#include "widgets/treecombobox.h"
#include "widgets/screenfit.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;
using namespace OXTCore;

namespace {

// An .arc file begins with 32 bytes whose word at byte 8 counts the 32-byte entries after them: a
// count of 14 means 14 x 32 = 448 more bytes.
constexpr int kArcHeaderBytes = 32;
constexpr int kArcChannelBytes = 32;
// Model, number, release, serial, then the count and flag bytes.
constexpr int kOxt3HeaderBytes = 10;
// Index of the last of the ten header bytes, so the header has to be read in full before this byte
// is looked at.
constexpr int kOxt3DeviceTypeByte = 9;
// The start of a day record: its length twice, then the size and the two
// header bytes of a zlib stream.
constexpr int kOxt3RecordStartBytes = 14;
// CustomizeWindowHint switches off the default title bar buttons, so just the title and the close
// button that are named here remain.
constexpr Qt::WindowFlags kCloseButtonOnly = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                             | Qt::WindowCloseButtonHint;

// A function-local static is built on first use, which avoids any question of initialisation
// order. The one hook is shared by the dialogs of this class.
std::function<void(CFormSelectDevice *)> &shownHook()
{
    static std::function<void(CFormSelectDevice *)> hook;
    return hook;
}

QString formText(const char *source)
{
    return QCoreApplication::translate("DialogSelectDevice", source);
}

// Looks in QObject's context with the class name as the disambiguating comment, whereas formText()
// uses the form's own context. The two are not interchangeable: a text moved from one to the other
// loses its translation.
QString ownText(const char *source)
{
    return QObject::tr(source, "CFormSelectDevice");
}

enum class EFileKind { Arc, Json, Oxt3, Media };

// The suffix is what follows the last dot of the path. "arc" is matched in any case, the other two
// as written. A path without a dot, or with an unknown suffix, counts as Media and is then judged
// by its file name.
EFileKind fileKind(const QString &path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot >= 0 ? path.mid(dot + 1) : QString();
    if (suffix.toLower() == QLatin1String("arc"))
        return EFileKind::Arc;
    if (suffix == QLatin1String("json"))
        return EFileKind::Json;
    if (suffix == QLatin1String("oxt3"))
        return EFileKind::Oxt3;
    return EFileKind::Media;
}

// The device types whose exports hold a KVT-80 archive.
bool isArchiveDeviceType(quint8 type)
{
    return type == DeviceTypeKvt80Model7 || type == DeviceTypeKvt80Model14 || type == DeviceTypePortableMemoryUnit;
}

// A day record as an export writes it: its length, the same length again
// (the prefix of the byte array), within the file, and a compressed body
// that opens as a zlib stream does (RFC 1950: deflate with a window of at
// most 32 KiB, and the two header bytes a multiple of 31).
bool isOxt3RecordStart(const QByteArray &start, qint64 bytesAfterHeader)
{
    if (start.size() < kOxt3RecordStartBytes)
        return false;
    const auto *bytes = reinterpret_cast<const uchar *>(start.constData());
    const quint32 length = qFromLittleEndian<quint32>(bytes);
    // The length counts what follows the two length fields: at least 6 bytes, the 4 of the size
    // and the 2 of the zlib header. A length of 100 therefore needs 108 bytes after the file
    // header. The sum is taken in 64 bits because a large 32-bit length plus 8 would wrap round
    // and pass.
    if (qFromLittleEndian<quint32>(bytes + 4) != length || length < 6 || qint64(length) + 8 > bytesAfterHeader)
        return false;
    const uchar method = bytes[12];
    const uchar flags = bytes[13];
    // For example 0x78 0x9C passes: the low half of 0x78 is 8, the high half is 7, and 0x789C =
    // 30876 = 31 x 996.
    return (method & 0x0F) == 8 && (method >> 4) <= 7 && ((method << 8) | flags) % 31 == 0;
}

bool sameSerial(const COXTKVT80SerialNumber *serial, const COXTKVT80SerialNumber &wanted)
{
    // A device without a serial number matches nothing.
    return serial && *serial == wanted;
}

QString brigadeText(const COXTDevice *device, const COXTStuffHolder *stuff)
{
    const COXTSubdivision *subdivision = stuff ? stuff->findSubdivision(device->subDivisionGuid()) : nullptr;
    const auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState());
    if (!subdivision || !state)
        return QString();
    // Output arguments that the lookup requires; just the returned name is used here.
    bool found = false;
    QUuid holder;
    QUuid brigade;
    return subdivision->brigadeNameByCode(state->brigadeCode(), found, holder, brigade);
}

} // namespace

// Groups the widget pointers in a type defined in this source file, so the header can do without
// it. The struct is deleted by the destructor, but the widgets belong to the dialog.
struct CFormSelectDevice::SForm
{
    QLabel *labelServerConnection = nullptr;
    QComboBox *comboBoxServerConnections = nullptr;
    QLabel *labelSubdivision = nullptr;
    QVBoxLayout *verticalLayoutSubdivision = nullptr;
    QLabel *labelSuitableDevices = nullptr;
    QFormLayout *cameraLayout = nullptr;
    QTreeView *treeViewDevices = nullptr;
    QLabel *labelFiles = nullptr;
    QListWidget *listFiles = nullptr;
    QPushButton *pushButtonOK = nullptr;
    QPushButton *pushButtonCancel = nullptr;
};

// When the file cannot be used the constructor returns early, with the subdivision list not
// created and the signals not connected. The posted slot then warns and closes the dialog, so code
// that can run in between has to allow for those null pointers.
CFormSelectDevice::CFormSelectDevice(const QString &filePath, QWidget *parent, Qt::WindowFlags flags,
                                     const QStringList &files)
    : CManagerSavedGeometryDialog(parent, flags)
    , m_form(new SForm)
    , m_filePath(filePath)
    , m_files(files)
{
    buildForm();
    m_devicesModel = new QStandardItemModel(0, ColumnCount, this);
    m_devicesModel->setHorizontalHeaderLabels({ownText("Model"), ownText("Serial number"), ownText("Brigade")});
    m_sortProxy = new QSortFilterProxyModel(this);
    m_sortProxy->setSourceModel(m_devicesModel);
    m_sortProxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    // Sorting compares the values under SortRole and not the visible text, so a cell needs that
    // role set whenever its text is set.
    m_sortProxy->setSortRole(SortRole);
    m_form->treeViewDevices->setModel(m_sortProxy);
    m_form->treeViewDevices->setSortingEnabled(true);
    m_form->treeViewDevices->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Wide enough for the 16 digits; a saved header state replaces these.
    m_form->treeViewDevices->header()->resizeSection(ColumnModel, 90);
    m_form->treeViewDevices->header()->resizeSection(ColumnSerialNumber, 180);
    // Shown again by readMediaIdentity(), the one reader whose opener can pass a list of files.
    m_form->labelFiles->hide();
    m_form->listFiles->hide();
    m_form->pushButtonOK->setEnabled(true);

    QFile file(filePath);
    if (!file.exists()) {
        // reject() in the middle of construction would have no effect on an exec() that starts
        // later. Posted, the warning and the closing come once the event loop runs.
        QTimer::singleShot(0, this, &CFormSelectDevice::slotDataFileNotExists);
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        QTimer::singleShot(0, this, &CFormSelectDevice::slotCouldNotOpenDataFile);
        return;
    }
    bool read = false;
    // Each reader fills m_serialNumber and returns false when the file or its name does not have
    // the expected form. Media files are identified by name, so their contents are not read.
    switch (fileKind(filePath)) {
    case EFileKind::Arc: read = readArcHeader(file); break;
    case EFileKind::Json: read = readJsonIdentity(file); break;
    case EFileKind::Oxt3: read = readOxt3Header(file); break;
    case EFileKind::Media: read = readMediaIdentity(); break;
    }
    file.close();
    if (!read) {
        QTimer::singleShot(0, this, &CFormSelectDevice::slotBadFormatOfDataFile);
        return;
    }

    fillServerConnections();
    m_subdivisionModel = new QStandardItemModel(this);
    m_subdivisionCombo = new CTreeComboBox(this);
    m_subdivisionCombo->setObjectName(QStringLiteral("comboBoxSubdivision"));
    m_subdivisionCombo->setModel(m_subdivisionModel);
    m_subdivisionCombo->setSizePolicy(m_form->comboBoxServerConnections->sizePolicy());
    m_form->verticalLayoutSubdivision->addWidget(m_subdivisionCombo);
    // While this is false, fillDevices() does not offer to add a device. The search below goes
    // through connections that may have no match, and each of them would otherwise post
    // slotAddDevice().
    m_ready = false;
    fillSubdivisions();
    const bool found = selectConnectionWithSuitableDevices();

    // Connected after the search, which changes the index itself and rebuilds the lists
    // explicitly; with the slot connected each step would do the work twice.
    connect(m_form->comboBoxServerConnections, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CFormSelectDevice::slotComboBoxServerConnectionsIndexChanged);
    connect(m_form->treeViewDevices, &QTreeView::doubleClicked, this,
            &CFormSelectDevice::slotTreeViewDevicesDoubleClicked);
    // This selection model was created by setModel() above. Giving the view another model would
    // create a new one, and the OK button would stop following the selection.
    connect(m_form->treeViewDevices->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CFormSelectDevice::updateOkButton);
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    connect(holder, &CClientConnectionHolder::signalConnectionSystemInitialized, this,
            &CFormSelectDevice::slotConnectionSystemInitialized);
    connect(holder, &CClientConnectionHolder::signalConnectionSystemDeinitialized, this,
            &CFormSelectDevice::slotConnectionSystemDeinitialized);
    connect(holder, &CClientConnectionHolder::signalConnectionAddedDevice, this,
            &CFormSelectDevice::slotConnectionAddedDevice);
    connect(holder, &CClientConnectionHolder::signalConnectionDeletedDevice, this,
            &CFormSelectDevice::slotConnectionDeletedDevice);
    connect(holder, &CClientConnectionHolder::signalConnectionChangedOXTObject, this,
            &CFormSelectDevice::slotConnectionChangedOXTObject);

    // Exactly one of the two is posted: select the device that was found, or go on to add it.
    if (found)
        QTimer::singleShot(0, this, &CFormSelectDevice::slotSelectFirstRow);
    else
        QTimer::singleShot(0, this, &CFormSelectDevice::slotAddDevice);
    m_ready = true;
}

CFormSelectDevice::~CFormSelectDevice()
{
    delete m_form;
}

void CFormSelectDevice::setShownHook(std::function<void(CFormSelectDevice *)> hook)
{
    // An empty function removes the hook, since showEvent() tests it before use.
    shownHook() = std::move(hook);
}

void CFormSelectDevice::showEvent(QShowEvent *event)
{
    CManagerSavedGeometryDialog::showEvent(event);
    if (!shownHook())
        return;
    // The hook runs after the show event has been dealt with. By then the dialog may have been
    // destroyed or the hook removed, so both are tested once more.
    QPointer<CFormSelectDevice> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && shownHook())
            shownHook()(self);
    });
}

void CFormSelectDevice::buildForm()
{
    SForm &f = *m_form;
    setObjectName(QStringLiteral("DialogSelectDevice"));
    resizeWithinScreen(this, QSize(837, 508));
    setMinimumSize(400, 200);
    setWindowTitle(formText("Select device"));
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    auto *top = new QFormLayout;
    top->setObjectName(QStringLiteral("formLayout"));
    top->setFormAlignment(Qt::AlignRight | Qt::AlignTop);
    f.labelServerConnection = new QLabel(formText("Server connection:"), this);
    f.labelServerConnection->setObjectName(QStringLiteral("labelServerConnection"));
    f.comboBoxServerConnections = new QComboBox(this);
    f.comboBoxServerConnections->setObjectName(QStringLiteral("comboBoxServerConnections"));
    top->addRow(f.labelServerConnection, f.comboBoxServerConnections);
    f.labelSubdivision = new QLabel(formText("Subdivision"), this);
    f.labelSubdivision->setObjectName(QStringLiteral("labelSubdivision"));
    f.verticalLayoutSubdivision = new QVBoxLayout;
    f.verticalLayoutSubdivision->setObjectName(QStringLiteral("verticalLayoutSubdivision"));
    // The row starts with an empty layout. The constructor puts the subdivision list into it after
    // the file has been read.
    top->addRow(f.labelSubdivision, f.verticalLayoutSubdivision);
    layout->addLayout(top);
    f.labelSuitableDevices = new QLabel(formText("Suitable devices:"), this);
    f.labelSuitableDevices->setObjectName(QStringLiteral("labelSuitableDevices"));
    layout->addWidget(f.labelSuitableDevices);
    // Stays empty unless readMediaIdentity() adds the camera number.
    f.cameraLayout = new QFormLayout;
    f.cameraLayout->setObjectName(QStringLiteral("cameraLayout"));
    layout->addLayout(f.cameraLayout);
    f.treeViewDevices = new QTreeView(this);
    f.treeViewDevices->setObjectName(QStringLiteral("treeViewDevices"));
    f.treeViewDevices->setRootIsDecorated(false);
    f.treeViewDevices->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(f.treeViewDevices);
    f.labelFiles = new QLabel(formText("Files:"), this);
    f.labelFiles->setObjectName(QStringLiteral("labelFiles"));
    layout->addWidget(f.labelFiles);
    f.listFiles = new QListWidget(this);
    f.listFiles->setObjectName(QStringLiteral("listFiles"));
    layout->addWidget(f.listFiles);
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    f.pushButtonOK = new QPushButton(formText("OK"), this);
    f.pushButtonOK->setObjectName(QStringLiteral("pushButtonOK"));
    f.pushButtonCancel = new QPushButton(formText("Cancel"), this);
    f.pushButtonCancel->setObjectName(QStringLiteral("pushButtonCancel"));
    buttons->addWidget(f.pushButtonOK);
    buttons->addWidget(f.pushButtonCancel);
    layout->addLayout(buttons);
    setTabOrder(f.treeViewDevices, f.pushButtonOK);
    setTabOrder(f.pushButtonOK, f.pushButtonCancel);
    // accept() is virtual, so connecting to QDialog's version still runs the override with its
    // m_acceptCheck.
    connect(f.pushButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(f.pushButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// ------------------------------------------------------------ the file

bool CFormSelectDevice::readArcHeader(QFile &file)
{
    const QByteArray header = file.read(kArcHeaderBytes);
    if (header.size() < kArcHeaderBytes)
        return false;
    const auto *bytes = reinterpret_cast<const uchar *>(header.constData());
    // At most 65535 x 32 = 2097120 bytes, so the read is bounded. The entries themselves are not
    // used; reading them proves that the file holds as many as its header promises.
    const qint64 entries = qint64(qFromLittleEndian<quint16>(bytes + 8)) * kArcChannelBytes;
    if (file.read(entries).size() < entries)
        return false;
    // Set after both length checks, so a refused file leaves the serial number as it was. The four
    // words are little-endian and lie one after another from byte 0.
    m_serialNumber.setModel(qFromLittleEndian<quint16>(bytes));
    m_serialNumber.setNumber(qFromLittleEndian<quint16>(bytes + 2));
    m_serialNumber.setRelease(qFromLittleEndian<quint16>(bytes + 4));
    m_serialNumber.setSerial(qFromLittleEndian<quint16>(bytes + 6));
    return true;
}

bool CFormSelectDevice::readJsonIdentity(QFile &file)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        qDebug() << error.errorString();
        return false;
    }
    if (document.isNull()) {
        qDebug() << "Invalid json document, exiting...";
        return false;
    }
    const QJsonObject root = document.object();
    const QJsonValue info = root.value(QStringLiteral("info"));
    // A document counts as a device's file when it has a non-empty "info" array. The serial number
    // itself is not a condition: a missing field reads as 0.
    if (!info.isArray() || info.toArray().isEmpty())
        return false;
    const QJsonObject device = root.value(QStringLiteral("device")).toObject();
    auto words = [&device](const char *model, const char *number, const char *release, const char *serial) {
        return std::array<quint32, 4>{quint32(device.value(QLatin1String(model)).toDouble()),
                                      quint32(device.value(QLatin1String(number)).toDouble()),
                                      quint32(device.value(QLatin1String(release)).toDouble()),
                                      quint32(device.value(QLatin1String(serial)).toDouble())};
    };
    std::array<quint32, 4> values = words("model", "number", "release", "serial");
    // The capitalised keys are tried when the four lower-case ones are absent or 0. One non-zero
    // value among them is enough to keep the first set, so the spellings are not mixed.
    if (values == std::array<quint32, 4>{0, 0, 0, 0})
        values = words("Model", "Number", "Release", "Serial");
    // Instruments write the model number itself: it belongs in the word's high byte.
    m_serialNumber.setModel(qbswap(quint16(values[0])));
    // Unlike the model these words are taken as they stand. A model of 14, 0x000E, was swapped to
    // 0x0E00, so that shifting right by 8 in appendDeviceRow() gives 14 again.
    m_serialNumber.setNumber(quint16(values[1]));
    m_serialNumber.setRelease(quint16(values[2]));
    m_serialNumber.setSerial(quint16(values[3]));
    qDebug() << m_serialNumber.toUpperHex();
    return true;
}

// A file is taken for an export only when its header names a device type
// that has an archive and its first day record (when there is one) is
// framed as an export frames it: any other file's first bytes would be
// read as the serial number of a device that never was.
bool CFormSelectDevice::readOxt3Header(QFile &file)
{
    const QByteArray header = file.read(kOxt3HeaderBytes);
    // The size is tested first, because at() must not be called beyond the end of the array.
    if (header.size() < kOxt3HeaderBytes || !isArchiveDeviceType(quint8(header.at(kOxt3DeviceTypeByte))))
        return false;
    // A file of exactly ten bytes is an export without day records and is accepted on its header
    // alone.
    const qint64 afterHeader = file.size() - kOxt3HeaderBytes;
    if (afterHeader > 0 && !isOxt3RecordStart(file.read(kOxt3RecordStartBytes), afterHeader))
        return false;
    // The first eight bytes hold the same four words in the same order as in an .arc header.
    const auto *bytes = reinterpret_cast<const uchar *>(header.constData());
    m_serialNumber.setModel(qFromLittleEndian<quint16>(bytes));
    m_serialNumber.setNumber(qFromLittleEndian<quint16>(bytes + 2));
    m_serialNumber.setRelease(qFromLittleEndian<quint16>(bytes + 4));
    m_serialNumber.setSerial(qFromLittleEndian<quint16>(bytes + 6));
    return true;
}

bool CFormSelectDevice::readMediaIdentity()
{
    // Returns before any widget is created, so a name without a serial number leaves the form
    // unchanged.
    if (!serialNumberFromFileName(QFileInfo(m_filePath).fileName(), &m_serialNumber))
        return false;
    auto *label = new QLabel(ownText("Camera number"), this);
    label->setObjectName(QStringLiteral("labelCameraNumber"));
    auto *camera = new QSpinBox(this);
    camera->setObjectName(QStringLiteral("spinBoxCamera"));
    camera->setRange(1, 99);
    camera->setMaximumWidth(80);
    // Camera 1 stands unless the path tells otherwise. The sixth part from the end is tried:
    // "/a/07/1/2/3/4/f.mp4" splits into 8 parts, the leading empty one included, and index 8 - 6 =
    // 2 holds "07". Base 10 makes that 7 in spite of the leading zero.
    m_cameraNumber = 1;
    const QStringList parts = m_filePath.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    if (parts.size() > 6) {
        bool ok = false;
        const int folder = parts.at(parts.size() - 6).toInt(&ok, 10);
        const quint8 number = quint8(folder & 0xFF);
        if (ok && number >= 1 && number <= 99)
            m_cameraNumber = number;
    }
    // Set before the signal is connected; m_cameraNumber already has this value, so nothing is
    // missed.
    camera->setValue(m_cameraNumber);
    m_form->cameraLayout->insertRow(0, label, camera);
    connect(camera, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &CFormSelectDevice::slotComboBoxCameraNumberValueChanged);
    m_form->labelFiles->show();
    m_form->listFiles->show();
    m_form->listFiles->addItems(m_files);
    // The video upload hands its files to the converter first: they can go
    // once it has finished. Other openers convert nothing.
    if (!m_files.isEmpty()) {
        m_waitingConversion = true;
        m_form->pushButtonOK->setText(ownText("OK (waiting conversion...)"));
        m_form->pushButtonOK->setEnabled(false);
    }
    return true;
}

void CFormSelectDevice::accept()
{
    // The opener may set a check that keeps the dialog open by returning false. Without one the
    // dialog accepts at once.
    if (m_acceptCheck && !m_acceptCheck())
        return;
    CManagerSavedGeometryDialog::accept();
}

void CFormSelectDevice::slotDataFileNotExists()
{
    QMessageBox::warning(this, QObject::tr("Warning", "MessageBox"), ownText("Selected file does not exist."),
                         QMessageBox::Ok);
    reject();
}

void CFormSelectDevice::slotCouldNotOpenDataFile()
{
    QMessageBox::warning(this, QObject::tr("Warning", "MessageBox"), ownText("Could not open selected file."),
                         QMessageBox::Ok);
    reject();
}

void CFormSelectDevice::slotBadFormatOfDataFile()
{
    QMessageBox::warning(this, QObject::tr("Warning", "MessageBox"), ownText("Bad format of selected file."),
                         QMessageBox::Ok);
    reject();
}

// ------------------------------------------------------------ connections, subdivisions, devices

QUuid CFormSelectDevice::currentConnectionGuid() const
{
    QComboBox *combo = m_form->comboBoxServerConnections;
    // Null when the list is empty, has no current item or shows a line without a GUID.
    return combo->currentIndex() >= 0 ? combo->currentData().value<QUuid>() : QUuid();
}

void CFormSelectDevice::fillServerConnections()
{
    // What follows may add the device: both rights are needed.
    fillQualifiedConnections(m_form->comboBoxServerConnections, {OperationLoadData, OperationAddDevice});
    // Has no effect on an empty list. Once the constructor has connected the index slot, this can
    // trigger a rebuild, which is why refillConnections() disconnects it first.
    m_form->comboBoxServerConnections->setCurrentIndex(0);
}

void CFormSelectDevice::fillSubdivisions()
{
    // Emptied before the checks, so a connection whose project cannot be read leaves an empty list
    // and not the previous server's subdivisions.
    m_subdivisionModel->removeRows(0, m_subdivisionModel->rowCount());
    if (m_form->comboBoxServerConnections->count() == 0)
        return;
    {
        CConnectedProject project(currentConnectionGuid());
        if (!project.system() || !project.system()->stuffHolder())
            return;
        appendSubdivisionItemTrees(m_subdivisionModel->invisibleRootItem(), project.system()->stuffHolder()->subdivisions(),
                                   SubdivisionGuidRole, [](QStandardItem *item) { item->setEditable(false); });
    }
    // Sorted before row 0 is chosen, so the choice is the first in the visible order.
    m_subdivisionModel->sort(0, Qt::AscendingOrder);
    m_subdivisionCombo->setCurrentModelIndex(m_subdivisionModel->index(0, 0));
}

void CFormSelectDevice::selectSubdivision(const QUuid &subdivisionGuid)
{
    // Searches depth first. A std::function is used because a lambda held in an auto variable
    // cannot call itself by name.
    std::function<QStandardItem *(QStandardItem *)> below = [&](QStandardItem *parent) -> QStandardItem * {
        for (int row = 0; row < parent->rowCount(); ++row) {
            QStandardItem *child = parent->child(row);
            if (child->data(SubdivisionGuidRole).value<QUuid>() == subdivisionGuid)
                return child;
            if (QStandardItem *found = below(child))
                return found;
        }
        return nullptr;
    };
    // The top rows are compared here, as the recursive search looks just at the children of the
    // item it gets. When the GUID is not in the tree, the current choice stays.
    for (int row = 0; row < m_subdivisionModel->rowCount(); ++row) {
        QStandardItem *top = m_subdivisionModel->item(row);
        QStandardItem *found =
            top->data(SubdivisionGuidRole).value<QUuid>() == subdivisionGuid ? top : below(top);
        if (found) {
            m_subdivisionCombo->setCurrentModelIndex(found->index());
            return;
        }
    }
}

// Tells whether a device carries the file's serial number, either in its state or in its TCP
// connection settings. Beware of the side effect: a match also selects the device's subdivision in
// the list, so with several matches the last one tested decides.
bool CFormSelectDevice::isSuitableDevice(const COXTDevice *device)
{
    if (!device || !device->deviceState() || !device->connectionInfo())
        return false;
    const auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState());
    if (!state)
        return false;
    // Null for other kinds of connection, in which case the number in the state alone decides.
    const auto *tcp = objectCast<COXTKVT80TcpConnectionInfo>(device->connectionInfo());
    if (!sameSerial(state->serialNumber(), m_serialNumber) && !(tcp && sameSerial(tcp->serialNumber(), m_serialNumber)))
        return false;
    selectSubdivision(device->subDivisionGuid());
    return true;
}

void CFormSelectDevice::appendDeviceRow(const COXTDevice *device, const COXTStuffHolder *stuff)
{
    // A device whose subdivision is not in the project gets no row, even though it matches.
    if (!objectCast<COXTKVT80DeviceState>(device->deviceState()) || !stuff
        || !stuff->findSubdivision(device->subDivisionGuid()))
        return;
    // The model number is the word's high byte: 0x0E00 gives 14. The row shows the file's own
    // serial number, which isSuitableDevice() has found equal to one of the device's.
    auto *model = new QStandardItem(QString::number(m_serialNumber.model() >> 8));
    // The GUID is stored in the model column alone. deviceRow() and getSelectedDeviceGuid() read
    // it there, so it must stay in that column.
    model->setData(QVariant::fromValue(device->objectGuid()), DeviceGuidRole);
    model->setData(m_serialNumber.model(), SortRole);
    auto *serial = new QStandardItem(m_serialNumber.toUpperHex());
    serial->setData(serial->text(), SortRole);
    const QString brigadeName = brigadeText(device, stuff);
    auto *brigade = new QStandardItem(brigadeName);
    brigade->setData(brigadeName, SortRole);
    for (QStandardItem *item : {model, serial, brigade})
        item->setEditable(false);
    m_devicesModel->appendRow({model, serial, brigade});
}

void CFormSelectDevice::fillDevices()
{
    m_devicesModel->removeRows(0, m_devicesModel->rowCount());
    bool suitable = false;
    {
        CConnectedProject project(currentConnectionGuid());
        COXTSystem *system = project.system();
        if (!system || !system->deviceHolder() || !system->stuffHolder())
            return;
        for (const COXTDevice *device : OXTCore::presentObjects(system->deviceHolder()->devices())) {
            if (isSuitableDevice(device)) {
                // Noted before the row is added: a match that gets no row still shows that the
                // device exists, and no second one is offered.
                suitable = true;
                appendDeviceRow(device, system->stuffHolder());
            }
        }
    }
    // The connection is remembered so that the selection dialog comes up with it chosen. The slot
    // is posted because it may open a modal dialog, which must wait until this function and its
    // caller have finished.
    if (!suitable && m_ready) {
        m_addDeviceConnection = currentConnectionGuid();
        QTimer::singleShot(0, this, &CFormSelectDevice::slotAddDevice);
    }
}

void CFormSelectDevice::rebuildForCurrentConnection()
{
    // The subdivisions come first, because matching a device selects its entry in that list.
    fillSubdivisions();
    fillDevices();
}

bool CFormSelectDevice::selectConnectionWithSuitableDevices()
{
    QComboBox *combo = m_form->comboBoxServerConnections;
    const int start = qMax(0, combo->currentIndex());
    // Goes once round the list from the current entry: with three connections and a start at 2 the
    // order is 2, 0, 1. It stops at the first one that yields a row.
    for (int step = 0; step < combo->count(); ++step) {
        combo->setCurrentIndex((start + step) % combo->count());
        rebuildForCurrentConnection();
        if (m_devicesModel->rowCount() > 0)
            return true;
    }
    // Nothing was found, so the first choice is restored, and the lists are built again because
    // they still belong to the last connection tried.
    combo->setCurrentIndex(start);
    rebuildForCurrentConnection();
    return false;
}

void CFormSelectDevice::slotComboBoxServerConnectionsIndexChanged(int)
{
    rebuildForCurrentConnection();
    QTimer::singleShot(0, this, &CFormSelectDevice::slotSelectFirstRow);
}

void CFormSelectDevice::slotSelectFirstRow()
{
    QTreeView *view = m_form->treeViewDevices;
    if (m_sortProxy->rowCount() > 0 && m_sortProxy->columnCount() > 0) {
        // Taken from the proxy, so this is the first row in the order on screen and not the first
        // one added.
        const QModelIndex first = m_sortProxy->index(0, 0);
        view->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect
                                                           | QItemSelectionModel::Rows);
    }
    // Also needed when the table is empty: nothing was selected then, but OK has to be disabled.
    updateOkButton();
}

void CFormSelectDevice::updateOkButton()
{
    // A device must be chosen, and a converted upload must be ready.
    const bool chosen = !getSelectedDeviceGuid().isNull();
    m_form->pushButtonOK->setEnabled(chosen && !m_waitingConversion);
}

// Sends the server a new device with the file's serial number. A single listed connection is used
// without asking, otherwise the user picks one. A cancelled choice, or a project without
// subdivisions, sends nothing and goes back to the table.
void CFormSelectDevice::slotAddDevice()
{
    QUuid connectionGuid;
    QComboBox *combo = m_form->comboBoxServerConnections;
    if (combo->count() == 1) {
        connectionGuid = combo->itemData(0).value<QUuid>();
    } else {
        CFormSelectConnection select(&m_serialNumber, m_addDeviceConnection, this, kCloseButtonOnly);
        if (select.exec() != QDialog::Accepted) {
            slotSelectFirstRow();
            return;
        }
        connectionGuid = select.getServerConnectionGuid();
    }
    // Becomes null if the connection object is destroyed, so it is tested before sending and again
    // when its name is read for the message.
    QPointer<CClientConnection> connection;
    QUuid subdivisionGuid;
    {
        CConnectedProject project(connectionGuid);
        COXTSystem *system = project.system();
        // A device has to belong to a subdivision, and firstKey() must not be called on an empty
        // map. The connection is set in this branch alone, so a null one below means that there
        // was no place for the device.
        if (system && system->stuffHolder() && !system->stuffHolder()->subdivisions().isEmpty()) {
            subdivisionGuid = system->stuffHolder()->subdivisions().firstKey();
            connection = project.connection();
        }
    }
    if (!connection) {
        slotSelectFirstRow();
        return;
    }
    // The file gives a serial number but no network address, so the address is 0 and the use of
    // the serial number is switched on.
    auto *tcp = new COXTKVT80TcpConnectionInfo;
    tcp->setNetAddress(0);
    tcp->setUseSerialNumber(true);
    auto *tcpSerial = new COXTKVT80SerialNumber;
    tcpSerial->copyWordsFrom(m_serialNumber);
    tcp->setSerialNumber(tcpSerial);
    auto *state = new COXTKVT80DeviceState;
    state->setChannelHolder(new COXTChannelHolder);
    // A second object, not the one given to the connection settings, so that the two parts of the
    // device do not share a pointer.
    auto *stateSerial = new COXTKVT80SerialNumber;
    stateSerial->copyWordsFrom(m_serialNumber);
    state->setSerialNumber(stateSerial);
    auto *device = new COXTDevice;
    device->setSubDivisionGuid(subdivisionGuid);
    // Device type, archive state and kernel info are of the same model here; a change to one has
    // to be made to the others.
    device->setDeviceType(DeviceTypeKvt80Model14);
    device->setDeviceState(state);
    device->setGeoState(new COXTBaseGeoState);
    device->setArchiveState(new COXTKVT80Model14ArchiveState);
    device->setConnectionInfo(tcp);
    device->setKernelInfo(new COXTKVT80Model14KernelInfo);
    device->setInterviewInfo(new COXTBaseInterviewInfo);
    device->setHiden(true);
    // No row is added here. It comes through slotConnectionAddedDevice() once the connection
    // reports the device, and the number is then found in its state or connection settings.
    COXTMessage *message = createAddDeviceMessage(device);
    connection->sendMessage(message);
    QMessageBox::information(this, QObject::tr("Information", "MessageBox"),
                             ownText("Message for add device with serial number %1 was sent to server. "
                                     "Connection '%2'.")
                                 .arg(m_serialNumber.toUpperHex(), connection ? connection->name() : QString()),
                             QMessageBox::Ok);
    // createAddDeviceMessage() leaves the message to this function, which frees it after sending.
    delete message;
    slotSelectFirstRow();
}

void CFormSelectDevice::slotComboBoxCameraNumberValueChanged(int value)
{
    // The spin box ranges from 1 to 99, so the value fits into the byte.
    m_cameraNumber = quint8(value & 0xFF);
}

void CFormSelectDevice::slotTreeViewDevicesDoubleClicked(QModelIndex)
{
    // Only what OK would accept: a chosen device, converted files.
    if (m_form->pushButtonOK->isEnabled())
        accept();
}

// ------------------------------------------------------------ the server's changes

void CFormSelectDevice::slotConnectionSystemInitialized(QUuid)
{
    refillConnections(true);
}

void CFormSelectDevice::slotConnectionSystemDeinitialized(QUuid)
{
    refillConnections(false);
}

void CFormSelectDevice::refillConnections(bool initialized)
{
    QComboBox *combo = m_form->comboBoxServerConnections;
    if (combo->count() == 0)
        return;
    const QUuid remembered = currentConnectionGuid();
    // The refill changes the index several times, and with the slot connected each change would
    // rebuild the lists and could offer to add a device. The early return above comes before this
    // line, so the slot is not left disconnected.
    disconnect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
               &CFormSelectDevice::slotComboBoxServerConnectionsIndexChanged);
    fillServerConnections();
    // The choice is found again by GUID, as rows may have moved. If another connection went, the
    // index is valid and the table stays. If the current one went, it is -1 and the lists are
    // rebuilt for the entry that is now current.
    const int index = combo->findData(QVariant::fromValue(remembered));
    if (index >= 0)
        combo->setCurrentIndex(index);
    // A connection that went takes its rows along; one that came is shown
    // when it is the only one.
    if (initialized ? combo->count() == 1 : index < 0) {
        rebuildForCurrentConnection();
        QTimer::singleShot(0, this, &CFormSelectDevice::slotSelectFirstRow);
    }
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CFormSelectDevice::slotComboBoxServerConnectionsIndexChanged);
}

int CFormSelectDevice::deviceRow(const QUuid &deviceGuid) const
{
    // Searches the source model, so the result is a source row and not the position on screen. -1
    // means that the device is not in the table.
    for (int row = 0; row < m_devicesModel->rowCount(); ++row) {
        if (m_devicesModel->item(row, ColumnModel)->data(DeviceGuidRole).value<QUuid>() == deviceGuid)
            return row;
    }
    return -1;
}

void CFormSelectDevice::slotConnectionAddedDevice(QUuid connectionGuid, QUuid deviceGuid)
{
    if (m_form->comboBoxServerConnections->count() == 0 || connectionGuid != currentConnectionGuid())
        return;
    {
        CConnectedProject project(connectionGuid);
        COXTSystem *system = project.system();
        const COXTDevice *device = system ? system->device(deviceGuid) : nullptr;
        // The test for an existing row keeps a repeated signal from adding the device twice.
        // isSuitableDevice() stands last because it moves the subdivision choice, which should
        // happen for a new match alone.
        if (!device || !system->stuffHolder() || deviceRow(deviceGuid) >= 0 || !isSuitableDevice(device))
            return;
        appendDeviceRow(device, system->stuffHolder());
    }
    // The first row is selected for the user; with more rows an existing selection is left alone.
    if (m_devicesModel->rowCount() == 1)
        QTimer::singleShot(0, this, &CFormSelectDevice::slotSelectFirstRow);
}

void CFormSelectDevice::slotConnectionDeletedDevice(QUuid connectionGuid, QUuid deviceGuid)
{
    if (m_form->comboBoxServerConnections->count() == 0 || connectionGuid != currentConnectionGuid())
        return;
    const int row = deviceRow(deviceGuid);
    if (row >= 0)
        m_devicesModel->removeRow(row);
    // With an empty table there is nothing to select, and the posted slot just brings the OK
    // button up to date.
    if (m_devicesModel->rowCount() == 0)
        QTimer::singleShot(0, this, &CFormSelectDevice::slotSelectFirstRow);
    updateOkButton();
}

void CFormSelectDevice::updateDeviceBrigade(int row, const COXTDevice *device, const COXTStuffHolder *stuff)
{
    QStandardItem *cell = m_devicesModel->item(row, ColumnBrigade);
    if (!cell || !objectCast<COXTKVT80DeviceState>(device->deviceState())
        || !stuff->findSubdivision(device->subDivisionGuid()))
        return;
    const QString text = brigadeText(device, stuff);
    // Unchanged text, blanks at the ends aside, is not written again, so the view is not updated
    // and sorted for nothing.
    if (text.trimmed() == cell->text().trimmed())
        return;
    cell->setText(text);
    // The sort value has to follow the text, or the column would keep its old order.
    cell->setData(text, SortRole);
}

void CFormSelectDevice::slotConnectionChangedOXTObject(QUuid connectionGuid, QUuid oxtObjectGuid, uint baseClassId,
                                                       uint offset, QVariant additionalInfo, QVariant)
{
    if (m_form->comboBoxServerConnections->count() == 0 || connectionGuid != currentConnectionGuid())
        return;
    // Other classes cannot change what the table shows, so they are dropped before the project is
    // opened.
    if (baseClassId != COXTKVT80SerialNumber::ClassID && baseClassId != COXTDevice::ClassID && baseClassId != COXTKVT80DeviceState::ClassID
        && baseClassId != COXTBrigade::ClassID)
        return;
    // Set inside the block and acted on after it, once the project object is gone.
    bool selectFirst = false;
    {
        CConnectedProject project(connectionGuid);
        COXTSystem *system = project.system();
        if (!system || !system->stuffHolder())
            return;
        const COXTStuffHolder *stuff = system->stuffHolder();
        if (baseClassId == COXTKVT80SerialNumber::ClassID) {
            // For a serial number additionalInfo holds the GUID of the device that it belongs to.
            const COXTDevice *device = system->device(additionalInfo.value<QUuid>());
            if (!device)
                return;
            const int row = deviceRow(device->objectGuid());
            // A changed number can bring a device into the table or take it out. When the row and
            // the new answer agree, nothing needs to be done.
            const bool suits = isSuitableDevice(device);
            if (row < 0 && suits) {
                appendDeviceRow(device, stuff);
                selectFirst = m_devicesModel->rowCount() == 1;
            } else if (row >= 0 && !suits) {
                m_devicesModel->removeRow(row);
                selectFirst = m_devicesModel->rowCount() == 0;
            }
        } else if (baseClassId == COXTDevice::ClassID || baseClassId == COXTKVT80DeviceState::ClassID) {
            // Two properties affect the brigade column: the device's subdivision and the brigade
            // code in its state. The device's GUID is the changed object's own in the first case
            // and comes in additionalInfo in the second.
            const bool wanted = baseClassId == COXTDevice::ClassID ? offset == COXTDevice::SubDivisionGuidPropertyId
                                                            : offset == COXTKVT80DeviceState::BrigadeCodePropertyId;
            const QUuid deviceGuid = baseClassId == COXTDevice::ClassID ? oxtObjectGuid : additionalInfo.value<QUuid>();
            const COXTDevice *device = wanted ? system->device(deviceGuid) : nullptr;
            const int row = device ? deviceRow(deviceGuid) : -1;
            if (row >= 0)
                updateDeviceBrigade(row, device, stuff);
        } else if (offset == COXTBrigade::NamePropertyId || offset == COXTBrigade::CodePropertyId) {
            // For a brigade additionalInfo holds the GUID of its subdivision.
            const QUuid brigadeSubdivision = additionalInfo.value<QUuid>();
            if (!stuff->findSubdivision(brigadeSubdivision))
                return;
            for (int row = 0; row < m_devicesModel->rowCount(); ++row) {
                const COXTDevice *device =
                    system->device(m_devicesModel->item(row, ColumnModel)->data(DeviceGuidRole).value<QUuid>());
                const COXTSubdivision *own = device ? stuff->findSubdivision(device->subDivisionGuid()) : nullptr;
                // A row is affected when its device's subdivision is the brigade's own or lies
                // above it, so a renamed brigade in a lower subdivision also refreshes devices
                // further up.
                if (own && (own->objectGuid() == brigadeSubdivision || own->findSubdivision(brigadeSubdivision)))
                    updateDeviceBrigade(row, device, stuff);
            }
        }
    }
    if (selectFirst)
        QTimer::singleShot(0, this, &CFormSelectDevice::slotSelectFirstRow);
    updateOkButton();
}

// Replaces the listed files by the converted ones and gives the button its plain label back. The
// flag has to be cleared before updateOkButton(), which reads it; OK still needs a selected
// device.
void CFormSelectDevice::slotConversionFinished(QStringList resultPaths)
{
    m_files = resultPaths;
    m_form->listFiles->clear();
    m_form->listFiles->addItems(m_files);
    m_form->pushButtonOK->setText(formText("OK"));
    m_waitingConversion = false;
    updateOkButton();
}

// ------------------------------------------------------------ getters and settings

QUuid CFormSelectDevice::getServerConnectionGuid() const
{
    return currentConnectionGuid();
}

QUuid CFormSelectDevice::getSelectedDeviceGuid() const
{
    const QModelIndexList selected = m_form->treeViewDevices->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return QUuid();
    // The selection is in proxy rows, so it is mapped back before the model is asked. Whichever
    // cell of the row comes first, the GUID is read from the model column.
    const QModelIndex source = m_sortProxy->mapToSource(selected.first());
    return m_devicesModel->item(source.row(), ColumnModel)->data(DeviceGuidRole).value<QUuid>();
}

QUuid CFormSelectDevice::getSubdivisionGuid() const
{
    // The list does not exist if the constructor gave up on the file.
    if (!m_subdivisionCombo || m_subdivisionModel->rowCount() == 0)
        return QUuid();
    return m_subdivisionCombo->currentModelIndex().data(SubdivisionGuidRole).value<QUuid>();
}

QByteArray CFormSelectDevice::getSerialNumber() const
{
    return m_serialNumber.toByteArray();
}

std::unique_ptr<COXTKVT80SerialNumber> CFormSelectDevice::getSerialNumberObject() const
{
    // The caller gets an object of its own, which stays valid after the dialog is gone.
    auto serial = std::make_unique<COXTKVT80SerialNumber>();
    serial->copyWordsFrom(m_serialNumber);
    return serial;
}

void CFormSelectDevice::slotLoadSettings()
{
    CManagerSavedGeometryDialog::slotLoadSettings();
    QSettings settings(settingsPath(), QSettings::IniFormat);
    const QVariant state = settings.value(QStringLiteral("TreeViewDevices/HeaderState"), QByteArray());
    // Replaces the column widths from the constructor. Without a saved state, as on first use,
    // those widths stay.
    if (state.canConvert<QByteArray>() && !state.toByteArray().isEmpty())
        m_form->treeViewDevices->header()->restoreState(state.toByteArray());
}

void CFormSelectDevice::slotFinished()
{
    CManagerSavedGeometryDialog::slotFinished();
    QSettings settings(settingsPath(), QSettings::IniFormat);
    // Uses the same key and file as slotLoadSettings(), so both have to be changed together.
    settings.setValue(QStringLiteral("TreeViewDevices/HeaderState"), m_form->treeViewDevices->header()->saveState());
}

} // namespace OXTGui
