/*
 * Builds the input forms for the ways of reaching a device: serial port, folder, direct TCP, TCP
 * through a receiver, and host with login. CBaseParametersWidget::create() picks the form by
 * connection type. For a new device the caller runs checkParameters(), then createConnectionInfo()
 * and fillKernelInfo(). For a stored device setConnectionInfo() and setKernelInfo() must fill the
 * fields first, because collectChanges() compares the fields with the stored objects and appends
 * one record per difference to a message shared through a pointer. That message is created with
 * the first record, so an unedited form leaves the pointer null.
 */
#include "parameterswidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QRegExpValidator>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <memory>

#include "model/changeinfo.h"
#include "model/connectioninfo.h"
#include "model/kernelinfo.h"
#include "model/kvt80serialnumber.h"
#include "model/message.h"
#include "model/messagefactory.h"

using namespace OXTCore;

namespace OXTGui {

namespace {

// Both constants go into createChangeMessage() when the first change record needs a message.
const quint32 BroadcastRouting = 0x200000;
const int OperationEditDevice = 13;

// The form name is the translation context. If it or the English text changes, the lookup no
// longer finds the translation and the English text is shown.
QString formText(const char *form, const char *text)
{
    return QCoreApplication::translate(form, text);
}

QLabel *label(QWidget *parent, const char *name, const QString &text)
{
    auto *result = new QLabel(text, parent);
    result->setObjectName(QLatin1String(name));
    return result;
}

QLineEdit *lineEdit(QWidget *parent, const char *name)
{
    auto *result = new QLineEdit(parent);
    result->setObjectName(QLatin1String(name));
    return result;
}

// Made without a parent: the widget or outer layout it is later put into takes ownership.
QFormLayout *formLayout(const char *name)
{
    auto *result = new QFormLayout;
    result->setObjectName(QLatin1String(name));
    result->setContentsMargins(0, 0, 0, 0);
    return result;
}

// Clears the margins here as well, because the outer box layouts are not made by formLayout() and
// would keep the style's default margins.
void setFormLayout(QWidget *widget, QLayout *layout)
{
    layout->setContentsMargins(0, 0, 0, 0);
    widget->setLayout(layout);
}

// Each item carries its number as item data, so position and value are independent. A negative
// initial index counts from the end: with 10 items, -3 selects index 7.
QComboBox *valueCombo(QWidget *parent, const char *name, const QList<QPair<QString, int>> &items, int initial)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    for (const auto &item : items)
        combo->addItem(item.first, item.second);
    combo->setCurrentIndex(initial < 0 ? items.size() + initial : initial);
    return combo;
}

// The fallback is used when the current item has no data that converts to a number, for example
// when nothing is selected.
int currentInt(const QComboBox *combo, int fallback)
{
    bool ok = false;
    const int value = combo->currentData().toInt(&ok);
    return ok ? value : fallback;
}

// The serial text of a KVT-80 serial-number widget as the four words.
COXTKVT80SerialNumber *serialFromText(const QString &text)
{
    // The caller owns the result. Sixteen hexadecimal digits give eight bytes, two for each word;
    // fromHex() skips characters that are not hexadecimal digits.
    auto *serial = new COXTKVT80SerialNumber;
    serial->fromByteArray(QByteArray::fromHex(text.toUtf8()));
    return serial;
}

// The validator accepts a text when the pattern covers it from first to last character. A text
// that could still become valid, such as "10.0.0" for an IPv4 address, is Intermediate and counts
// as no match.
bool fullMatch(const QString &pattern, const QString &text)
{
    QRegExpValidator validator(QRegExp(pattern, Qt::CaseSensitive));
    // validate() takes its text by non-const reference, hence the copy.
    QString copy = text;
    int position = 0;
    return validator.validate(copy, position) == QValidator::Acceptable;
}

// One table for the whole process, returned by reference so that setDefaultHost() can write to it.
// A widget reads it once, in its constructor, so a later change reaches just the widgets made
// afterwards.
QMap<int, QString> &defaultHosts()
{
    // Nothing proposed: a unit's address is the operator's to give, and a
    // guessed one would poll a stranger's machine.
    static QMap<int, QString> hosts{{ConnectionTypeSsh, QString()}, {ConnectionTypeApi, QString()}};
    return hosts;
}

} // namespace

// The range must be set before the value: a new QSpinBox allows 0 to 99, so a port of 502 set
// first would be cut to 99.
QSpinBox *createSpinBox(QWidget *parent, const char *name, int minimum, int maximum, int value)
{
    auto *result = new QSpinBox(parent);
    result->setObjectName(QLatin1String(name));
    result->setRange(minimum, maximum);
    result->setValue(value);
    return result;
}

// The message pointer must be valid, but what it points to may be null: the first record then
// creates the message and later calls append to it. The class id passed with an offset is that of
// the class whose property changed, which can be a base of the object's own class. The callers
// here pass the device's guid as additional info.
void appendChangeRecord(COXTMessage **message, const QUuid &objectGuid, int baseClassId, int offset,
                        const QVariant &value, const QVariant &additionalInfo)
{
    if (!*message)
        *message = createChangeMessage(BroadcastRouting, OperationEditDevice);
    (*message)->appendObject(new COXTChangeInfo(objectGuid, baseClassId, offset, value, additionalInfo));
}

// ---------------------------------------------------------------------------

CBaseParametersWidget::CBaseParametersWidget(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_requestGuid(QUuid::createUuid())
{
}

// The caller owns the returned object. An override may return null, as the serial port form does
// without a port, so the result has to be tested.
COXTBaseConnectionInfo *CBaseParametersWidget::createConnectionInfo()
{
    return new COXTBaseConnectionInfo;
}

// The base versions do nothing, so a form overrides just what concerns it. Of the forms here, the
// one through a receiver is the one that uses the kernel info, because its network address is kept
// there.
void CBaseParametersWidget::fillKernelInfo(COXTBaseKernelInfo *) {}
void CBaseParametersWidget::setConnectionInfo(const COXTBaseConnectionInfo *) {}
void CBaseParametersWidget::setKernelInfo(const COXTBaseKernelInfo *) {}
void CBaseParametersWidget::collectChanges(COXTMessage **, const COXTBaseConnectionInfo *,
                                           const COXTBaseKernelInfo *, const QUuid &)
{
}

QList<QWidget *> CBaseParametersWidget::getInputWidgets() const
{
    return {};
}

// A form with nothing to refuse inherits this. An override that returns false has already told the
// operator why and put the focus on the field, so the caller need not show another message.
bool CBaseParametersWidget::checkParameters()
{
    return true;
}

// Returns null for a connection type without a form. The serial text matters to the KVT-80 TCP
// form alone. The serial port form starts with an empty port list and gets its ports later through
// setAvailablePorts().
CBaseParametersWidget *CBaseParametersWidget::create(int connectionType, const QString &serialText, QWidget *parent)
{
    switch (connectionType) {
    case ConnectionTypeCom:
        return new CComParametersWidget(QStringList(), parent);
    case ConnectionTypeKvt80TcpServer:
        return new CKVT80TcpParametersWidget(serialText, parent);
    case ConnectionTypeTcpClient:
        return new CTcpParametersWidget(parent);
    case ConnectionTypeFiles:
        return new CKVT80ControllerFilesParametersWidget(parent);
    case ConnectionTypeTcpThroughReceiver:
        return new CTcpThroughReceiverParametersWidget(parent);
    // Both types share one form, which keeps the type to choose the class of the info it creates.
    case ConnectionTypeSsh:
    case ConnectionTypeApi:
        return new CAuthRequestParametersWidget(connectionType, parent);
    default:
        return nullptr;
    }
}

// exec() blocks until the box is closed. Selection and focus are set after that, so the next key
// the operator types replaces the refused text.
void CBaseParametersWidget::refuse(QLineEdit *edit, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, QObject::tr("Warning", "MessageBox"), text, QMessageBox::Ok, this);
    box.exec();
    edit->selectAll();
    edit->setFocus();
}

void CBaseParametersWidget::refuseZeroSerialNumber(QLineEdit *edit)
{
    refuse(edit, tr("The serial number %1 belongs to no instrument. Type the instrument's serial number.",
                    "BaseParametersWidget")
                     .arg(edit->text()));
}

bool CBaseParametersWidget::checkHost(QLineEdit *edit)
{
    const QString host = edit->text();
    if (host.trimmed().isEmpty()) {
        refuse(edit, tr("Not specified host.", "BaseParametersWidget"));
        return false;
    }
    // Each of the four parts has to be 0 to 255: 199 fits the first alternative, 249 the second,
    // 255 the third, and 256 fits none.
    static const QString address =
        QStringLiteral("\\b(([01]?\\d?\\d|2[0-4]\\d|25[0-5])\\.){3}([01]?\\d?\\d|2[0-4]\\d|25[0-5])\\b");
    // A name needs a dot followed by at least two lower-case letters or dots: "unit.local" passes,
    // a single word without a dot does not. A path may follow.
    static const QString name = QStringLiteral("(\\b[\\da-z\\.-]+)\\.([a-z\\.]{2,6})([\\/\\w\\.-]*)*\\/?\\b");
    if (fullMatch(address, host) || fullMatch(name, host))
        return true;
    refuse(edit, tr("Incorrect host.", "BaseParametersWidget"));
    return false;
}

// ---------------------------------------------------------------------------

CComParametersWidget::CComParametersWidget(const QStringList &ports, QWidget *parent, Qt::WindowFlags flags)
    : CBaseParametersWidget(parent, flags)
{
    const char *form = "WidgetComParameters";
    setObjectName(QLatin1String(form));
    resize(321, 104);
    auto *outer = new QVBoxLayout;
    outer->setObjectName(QStringLiteral("verticalLayout"));

    m_port = new QComboBox(this);
    m_port->setObjectName(QStringLiteral("comboBoxPort"));
    // The service lists the ports its machine knows; a device path typed here
    // (a pseudo-terminal, a renamed adapter) is opened by the service as well.
    m_port->setEditable(true);
    // A typed path stays in the edit field and is not added to the list when Enter is pressed.
    m_port->setInsertPolicy(QComboBox::NoInsert);
    // The signal follows the text, so it is also emitted when setAvailablePorts() refills the
    // list, not just when the operator acts.
    connect(m_port, &QComboBox::currentTextChanged, this, &CComParametersWidget::signalPortChanged);
    auto *portRow = formLayout("formLayout_3");
    portRow->addRow(label(this, "labelPort", formText(form, "Port:")), m_port);

    QList<QPair<QString, int>> rates;
    for (int rate : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 921600})
        rates.append({QString::number(rate), rate});
    // Index 10 - 3 = 7, which is 115200, the same rate createConnectionInfo() falls back to.
    m_baudRate = valueCombo(this, "comboBoxBaundRate", rates, -3);
    m_dataBits = valueCombo(this, "comboBoxDataBits", {{"5", 5}, {"6", 6}, {"7", 7}, {"8", 8}}, -1);
    m_direction = valueCombo(this, "comboBoxDirection",
                             {{tr("Input", "ComParametersWidget"), 1},
                              {tr("Output", "ComParametersWidget"), 2},
                              {tr("All directions", "ComParametersWidget"), 3}},
                             -1);
    m_flowControl = valueCombo(this, "comboBoxFlowControl",
                               {{tr("No control", "ComParametersWidget"), 0},
                                {tr("Hardware", "ComParametersWidget"), 1},
                                {tr("Software", "ComParametersWidget"), 2}},
                               0);
    // The stored numbers are not the item positions: "Even" is item 1 but carries 2. Stored values
    // must therefore be looked up with findData(), not used as an index.
    m_parity = valueCombo(this, "comboBoxParity",
                          {{tr("No", "ComParametersWidget"), 0},
                           {tr("Even", "ComParametersWidget"), 2},
                           {tr("Odd", "ComParametersWidget"), 3},
                           {tr("Space", "ComParametersWidget"), 4},
                           {tr("Mark", "ComParametersWidget"), 5}},
                          0);
    // The data values do not rise with the list here: "1,5" carries 3 and "2" carries 2.
    m_stopBits = valueCombo(this, "comboBoxStopBits", {{"1", 1}, {"1,5", 3}, {"2", 2}}, 0);

    auto *left = formLayout("formLayout_2");
    left->addRow(label(this, "labelBaudRate", formText(form, "Baud rate (bit/sec.):")), m_baudRate);
    left->addRow(label(this, "labelDataBits", formText(form, "Data bits:")), m_dataBits);
    left->addRow(label(this, "labelDirection", formText(form, "Direction:")), m_direction);
    auto *right = formLayout("formLayout");
    right->addRow(label(this, "labelFlowControl", formText(form, "Flow control:")), m_flowControl);
    right->addRow(label(this, "Parity", formText(form, "Parity:")), m_parity);
    right->addRow(label(this, "labelStopBits", formText(form, "Stop bits:")), m_stopBits);
    auto *columns = new QHBoxLayout;
    columns->setObjectName(QStringLiteral("horizontalLayout"));
    columns->addLayout(left);
    columns->addLayout(right);
    outer->addLayout(portRow);
    outer->addLayout(columns);
    setFormLayout(this, outer);

    // Called last because it needs m_port and sets m_portsAvailable, which hasPort() reads.
    setAvailablePorts(ports);
}

// Replaces the list. Without ports a notice takes the place of the first item and m_portsAvailable
// turns false, which tells the other methods that this item is no port. A stored port name that is
// still waiting stays pending until a list contains it.
void CComParametersWidget::setAvailablePorts(const QStringList &ports)
{
    m_port->clear();
    if (ports.isEmpty()) {
        m_port->addItem(tr("No available ports", "ComParametersWidget"));
        m_portsAvailable = false;
        return;
    }
    for (const QString &port : ports)
        m_port->addItem(port);
    // Sorting moves the rows, so the search for the pending name has to come after it. The order
    // is that of text: COM10 comes before COM2.
    m_port->model()->sort(0, Qt::AscendingOrder);
    int index = 0;
    // Set by setConnectionInfo() when the stored port was not in the list. If COM7 is pending and
    // the new list is COM3, COM7, index 1 is selected and the name is forgotten, so later
    // refreshes no longer look for it.
    if (m_portPending) {
        const int pending = m_port->findText(m_pendingPortName, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (pending >= 0) {
            index = pending;
            m_portPending = false;
            m_pendingPortName.clear();
        }
    }
    m_port->setCurrentIndex(index);
    m_portsAvailable = true;
}

// Without a port list, a path typed by the operator still counts as a port; the notice shown in
// the list does not.
bool CComParametersWidget::hasPort() const
{
    if (m_portsAvailable)
        return !m_port->currentText().trimmed().isEmpty();
    const QString text = m_port->currentText().trimmed();
    // The text must be the same translated string that setAvailablePorts() inserts, otherwise the
    // notice would be taken for a port name.
    return !text.isEmpty() && text != tr("No available ports", "ComParametersWidget");
}

// The order is a contract: setConnectionInfo() and collectChanges() pair these combos by position
// with their lists of stored values, offsets and fallbacks. A new combo must be added at the same
// place in all of them.
QList<QComboBox *> CComParametersWidget::valueCombos() const
{
    return {m_baudRate, m_dataBits, m_direction, m_flowControl, m_parity, m_stopBits};
}

COXTBaseConnectionInfo *CComParametersWidget::createConnectionInfo()
{
    // Null tells the caller that there is no port to connect to.
    if (!hasPort())
        return nullptr;
    auto *info = new COXTComConnectionInfo;
    info->setPortName(m_port->currentText().trimmed());
    info->setBaudRate(currentInt(m_baudRate, 115200));
    info->setDataBits(currentInt(m_dataBits, 8));
    info->setDirection(currentInt(m_direction, 3));
    info->setFlowControl(currentInt(m_flowControl, 0));
    info->setParity(currentInt(m_parity, 0));
    info->setStopBits(currentInt(m_stopBits, 1));
    return info;
}

void CComParametersWidget::setConnectionInfo(const COXTBaseConnectionInfo *connectionInfo)
{
    const auto *info = objectCast<COXTComConnectionInfo>(connectionInfo);
    // An info of another connection type leaves the fields as they are.
    if (!info)
        return;
    // Same order as valueCombos().
    const QList<int> stored{info->baudRate(),    info->dataBits(), info->direction(),
                            info->flowControl(), info->parity(),   info->stopBits()};
    const QList<QComboBox *> combos = valueCombos();
    // The marks belong to the info shown before and would hide real changes in the new one.
    m_unmatchedIndexes.clear();
    for (int i = 0; i < combos.size(); ++i) {
        const int index = combos[i]->findData(stored[i]);
        if (index >= 0)
            combos[i]->setCurrentIndex(index);
        else
            m_unmatchedIndexes.insert(i, combos[i]->currentIndex());
    }
    // While the list holds just the notice there is nothing to search, so the name goes straight
    // to pending.
    const int port = m_portsAvailable ? m_port->findText(info->portName(), Qt::MatchExactly | Qt::MatchCaseSensitive)
                                      : -1;
    if (port >= 0) {
        m_port->setCurrentIndex(port);
    } else {
        m_portPending = true;
        m_pendingPortName = info->portName();
    }
}

void CComParametersWidget::collectChanges(COXTMessage **message, const COXTBaseConnectionInfo *connectionInfo,
                                          const COXTBaseKernelInfo *, const QUuid &deviceGuid)
{
    const auto *info = objectCast<COXTComConnectionInfo>(connectionInfo);
    // Without a port nothing is recorded, not even a changed baud rate.
    if (!info || !hasPort())
        return;
    const QList<int> stored{info->baudRate(),    info->dataBits(), info->direction(),
                            info->flowControl(), info->parity(),   info->stopBits()};
    // Offsets and fallbacks run parallel to valueCombos(): entry 0 belongs to the baud rate, entry
    // 5 to the stop bits. The fallbacks repeat those of createConnectionInfo().
    const QList<int> offsets{32, 36, 40, 44, 48, 52};
    const QList<int> fallbacks{115200, 8, 3, 0, 0, 1};
    const QList<QComboBox *> combos = valueCombos();
    for (int i = 0; i < combos.size(); ++i) {
        // A stored value the list does not hold is kept until the operator
        // picks an item of that list.
        if (m_unmatchedIndexes.value(i, -1) == combos[i]->currentIndex())
            continue;
        // With 14400 stored and index 7 noted, the loop gets here once another item is selected:
        // 9600 at index 3 then gives a record with offset 32 and value 9600.
        const int value = currentInt(combos[i], fallbacks[i]);
        if (value != stored[i])
            appendChangeRecord(message, info->objectGuid(), COXTComConnectionInfo::ClassID, offsets[i], value,
                               QVariant(deviceGuid));
    }
    // Trimmed as in createConnectionInfo(), so a blank typed after the name is no change.
    const QString port = m_port->currentText().trimmed();
    if (port != info->portName())
        appendChangeRecord(message, info->objectGuid(), COXTComConnectionInfo::ClassID, COXTComConnectionInfo::PortNamePropertyId, port, QVariant(deviceGuid));
}

QList<QWidget *> CComParametersWidget::getInputWidgets() const
{
    return {m_port, m_baudRate, m_dataBits, m_direction, m_flowControl, m_parity, m_stopBits};
}

// ---------------------------------------------------------------------------

CKVT80ControllerFilesParametersWidget::CKVT80ControllerFilesParametersWidget(QWidget *parent, Qt::WindowFlags flags)
    : CBaseParametersWidget(parent, flags)
{
    const char *form = "KVT80WidgetFilesParameters";
    setObjectName(QLatin1String(form));
    resize(200, 20);
    m_folder = lineEdit(this, "lineEditFolder");
    auto *layout = formLayout("formLayout");
    layout->addRow(label(this, "labelFolder", formText(form, "Folder:")), m_folder);
    setFormLayout(this, layout);
    m_folder->setText(QStringLiteral("Folder"));
}

COXTBaseConnectionInfo *CKVT80ControllerFilesParametersWidget::createConnectionInfo()
{
    auto *info = new COXTKVT80FilesConnectionInfo;
    info->setFolder(m_folder->text().trimmed());
    return info;
}

void CKVT80ControllerFilesParametersWidget::setConnectionInfo(const COXTBaseConnectionInfo *connectionInfo)
{
    if (const auto *info = objectCast<COXTKVT80FilesConnectionInfo>(connectionInfo))
        m_folder->setText(info->folder());
}

void CKVT80ControllerFilesParametersWidget::collectChanges(COXTMessage **message,
                                                           const COXTBaseConnectionInfo *connectionInfo,
                                                           const COXTBaseKernelInfo *, const QUuid &deviceGuid)
{
    const auto *info = objectCast<COXTKVT80FilesConnectionInfo>(connectionInfo);
    if (!info)
        return;
    // Trimmed as at creation: with "logs" stored, "logs " gives no record.
    const QString folder = m_folder->text().trimmed();
    if (folder != info->folder())
        appendChangeRecord(message, info->objectGuid(), COXTKVT80FilesConnectionInfo::ClassID, COXTKVT80FilesConnectionInfo::FolderPropertyId, folder,
                           QVariant(deviceGuid));
}

QList<QWidget *> CKVT80ControllerFilesParametersWidget::getInputWidgets() const
{
    return {m_folder};
}

bool CKVT80ControllerFilesParametersWidget::checkParameters()
{
    // A folder of blanks counts as empty, because trimming would leave nothing to store.
    if (!m_folder->text().trimmed().isEmpty())
        return true;
    refuse(m_folder, tr("Not specified folder.", "FilesParametersWidget"));
    return false;
}

// ---------------------------------------------------------------------------

CKVT80TcpParametersWidget::CKVT80TcpParametersWidget(const QString &serialText, QWidget *parent,
                                                     Qt::WindowFlags flags)
    : CBaseParametersWidget(parent, flags)
{
    const char *form = "WidgetKVT80TcpParameters";
    setObjectName(QLatin1String(form));
    resize(282, 71);
    m_useSerialNumber = new QCheckBox(formText(form, "Use serial number"), this);
    m_useSerialNumber->setObjectName(QStringLiteral("checkBoxUseSerialNumber"));
    // 0..255: 255 is the stored default (answers from any address) and must
    // survive an unedited dialog.
    m_netAddress = createSpinBox(this, "spinBoxNetworkAddress", 0, 255, 0);
    m_serialNumber = lineEdit(this, "lineEditSerialNumber");
    auto *rows = formLayout("formLayout");
    rows->addRow(label(this, "labelNetworkAddress", formText(form, "Network address:")), m_netAddress);
    rows->addRow(label(this, "labelSerialNumber", formText(form, "Serial number:")), m_serialNumber);
    auto *outer = new QVBoxLayout;
    outer->setObjectName(QStringLiteral("verticalLayout"));
    outer->addWidget(m_useSerialNumber);
    outer->addLayout(rows);
    setFormLayout(this, outer);

    // The slot is connected further down and does not run for this call, so the address field is
    // disabled by hand to match the checked box.
    m_useSerialNumber->setChecked(true);
    m_netAddress->setEnabled(false);
    // Hexadecimal digits only, shown in upper case. The mask alone does it: a
    // validator beside it would see the mask's blanks after a selection is
    // typed over and refuse every key.
    m_serialNumber->setInputMask(QStringLiteral(">HHHHHHHHHHHHHHHH"));
    m_serialNumber->setText(serialText);
    connect(m_useSerialNumber, &QCheckBox::stateChanged, this,
            &CKVT80TcpParametersWidget::slotCheckBoxUseSerialNumberStateChanged);
}

bool CKVT80TcpParametersWidget::checkParameters()
{
    // In address mode the serial number is not used to reach the device and is not checked.
    if (!m_useSerialNumber->isChecked())
        return true;
    const std::unique_ptr<COXTKVT80SerialNumber> serial(readSerialNumber());
    if (serial->toUInt64() != 0)
        return true;
    // The service would never tell such a device from another: it refuses
    // it too.
    refuseZeroSerialNumber(m_serialNumber);
    return false;
}

// Keeps exactly one of the two fields open for input. setConnectionInfo() also calls it directly,
// because the check box emits no signal when its state does not change.
void CKVT80TcpParametersWidget::slotCheckBoxUseSerialNumberStateChanged(int state)
{
    m_netAddress->setEnabled(state != Qt::Checked);
    m_serialNumber->setEnabled(state == Qt::Checked);
}

// Makes a new object on each call. createConnectionInfo() hands it to the info; the other callers
// hold it in a unique_ptr.
COXTKVT80SerialNumber *CKVT80TcpParametersWidget::readSerialNumber() const
{
    return serialFromText(m_serialNumber->text());
}

COXTBaseConnectionInfo *CKVT80TcpParametersWidget::createConnectionInfo()
{
    auto *info = new COXTKVT80TcpConnectionInfo;
    info->setUseSerialNumber(m_useSerialNumber->isChecked());
    info->setNetAddress(quint32(m_netAddress->value()));
    info->setSerialNumber(readSerialNumber());
    return info;
}

void CKVT80TcpParametersWidget::setConnectionInfo(const COXTBaseConnectionInfo *connectionInfo)
{
    const auto *info = objectCast<COXTKVT80TcpConnectionInfo>(connectionInfo);
    // The serial number is dereferenced below, so an info without one is treated like one of
    // another type.
    if (!info || !info->serialNumber())
        return;
    m_useSerialNumber->setChecked(info->useSerialNumber());
    slotCheckBoxUseSerialNumberStateChanged(m_useSerialNumber->checkState());
    m_netAddress->setValue(int(info->netAddress()));
    // toHex() gives lower-case digits; the input mask turns them into upper case.
    m_serialNumber->setText(QString::fromLatin1(info->serialNumber()->toByteArray().toHex()));
    // The number of a stored device can be read and copied but not typed over. A form for a new
    // device never comes here and stays editable.
    m_serialNumber->setReadOnly(true);
}

void CKVT80TcpParametersWidget::collectChanges(COXTMessage **message, const COXTBaseConnectionInfo *connectionInfo,
                                               const COXTBaseKernelInfo *, const QUuid &deviceGuid)
{
    const auto *info = objectCast<COXTKVT80TcpConnectionInfo>(connectionInfo);
    if (!info || !info->serialNumber())
        return;
    const QVariant device(deviceGuid);
    const int classId = COXTKVT80TcpConnectionInfo::ClassID;
    // The flag and both ways of addressing are compared independently of the mode, so the field
    // that is disabled at the moment is compared too.
    if (m_useSerialNumber->isChecked() != info->useSerialNumber())
        appendChangeRecord(message, info->objectGuid(), classId, COXTKVT80TcpConnectionInfo::UseSerialNumberPropertyId,
                           m_useSerialNumber->isChecked(), device);
    if (quint32(m_netAddress->value() & 0xFF) != info->netAddress())
        appendChangeRecord(message, info->objectGuid(), classId, COXTKVT80TcpConnectionInfo::NetAddressPropertyId,
                           m_netAddress->value() & 0xFF, device);
    const std::unique_ptr<COXTKVT80SerialNumber> typed(readSerialNumber());
    const COXTKVT80SerialNumber *stored = info->serialNumber();
    // The serial number is an object of its own: each differing word gives a separate record under
    // the serial number's guid and class id, not those of the connection. If just the number word
    // differs, one record results.
    const QList<QPair<int, QPair<quint16, quint16>>> words{
        {COXTKVT80SerialNumber::ModelPropertyId, {typed->model(), stored->model()}},
        {COXTKVT80SerialNumber::NumberPropertyId, {typed->number(), stored->number()}},
        {COXTKVT80SerialNumber::ReleasePropertyId, {typed->release(), stored->release()}},
        {COXTKVT80SerialNumber::SerialPropertyId, {typed->serial(), stored->serial()}}};
    for (const auto &word : words) {
        if (word.second.first != word.second.second)
            appendChangeRecord(message, stored->objectGuid(), COXTKVT80SerialNumber::ClassID, word.first,
                               int(word.second.first), device);
    }
}

QList<QWidget *> CKVT80TcpParametersWidget::getInputWidgets() const
{
    return {m_useSerialNumber, m_netAddress, m_serialNumber};
}

// ---------------------------------------------------------------------------

CTcpParametersWidget::CTcpParametersWidget(QWidget *parent, Qt::WindowFlags flags)
    : CTcpParametersWidget("WidgetTcpParameters", parent, flags)
{
    // Fields and layout come from the constructor delegated to. The form through a receiver uses
    // the same one with its own form name, then sets its own size and port.
    resize(255, 72);
    m_port->setValue(502);
}

CTcpParametersWidget::CTcpParametersWidget(const char *form, QWidget *parent, Qt::WindowFlags flags)
    : CBaseParametersWidget(parent, flags)
{
    setObjectName(QLatin1String(form));
    m_host = lineEdit(this, "lineEditHost");
    m_port = createSpinBox(this, "spinBoxPort", 1, 65535, 502);
    // Shown in seconds, stored in milliseconds.
    m_connectionTimeout = createSpinBox(this, "spinBoxConnectionTimeout", 1, 60, 10);
    auto *layout = formLayout("formLayout");
    layout->addRow(label(this, "labelHost", formText(form, "Host:")), m_host);
    layout->addRow(label(this, "labelPort", formText(form, "Port:")), m_port);
    layout->addRow(label(this, "labelConnectionTimeout", formText(form, "Connection timeout (sec.):")),
                   m_connectionTimeout);
    setFormLayout(this, layout);
    m_host->setText(QStringLiteral("127.0.0.1"));
}

// Shared by this form and the one through a receiver. The argument must be an info that
// objectCast() accepts as COXTTcpConnectionInfo; both callers pass one they have just made.
void CTcpParametersWidget::fillTcpInfo(COXTBaseConnectionInfo *connectionInfo) const
{
    auto *info = objectCast<COXTTcpConnectionInfo>(connectionInfo);
    info->setHostAddress(m_host->text().trimmed());
    info->setPort(quint16(m_port->value()));
    // 10 seconds are stored as 10000.
    info->setConnectionTimeout(quint32(m_connectionTimeout->value()) * 1000);
}

COXTBaseConnectionInfo *CTcpParametersWidget::createConnectionInfo()
{
    auto *info = new COXTTcpConnectionInfo;
    fillTcpInfo(info);
    return info;
}

void CTcpParametersWidget::setConnectionInfo(const COXTBaseConnectionInfo *connectionInfo)
{
    const auto *info = objectCast<COXTTcpConnectionInfo>(connectionInfo);
    if (!info)
        return;
    m_host->setText(info->hostAddress());
    m_port->setValue(info->port());
    // The division drops the rest and the field limits the result to 1..60: 1500 ms shows as 1,
    // 90000 ms as 60.
    m_connectionTimeout->setValue(int(info->connectionTimeout() / 1000));
    // Read back from the field, not computed, so that it holds the value after limiting.
    // collectTcpChanges() compares against it.
    m_shownTimeout = m_connectionTimeout->value();
}

// Uses the class id of COXTTcpConnectionInfo for an info through a receiver as well, since the
// host, port and time-out properties are named by that class.
void CTcpParametersWidget::collectTcpChanges(COXTMessage **message, const COXTBaseConnectionInfo *connectionInfo,
                                             const QUuid &deviceGuid)
{
    const auto *info = objectCast<COXTTcpConnectionInfo>(connectionInfo);
    if (!info)
        return;
    const QVariant device(deviceGuid);
    const int classId = COXTTcpConnectionInfo::ClassID;
    // Compared untrimmed; checkParameters() has to run before, as it refuses a host with blanks
    // around it.
    if (m_host->text() != info->hostAddress())
        appendChangeRecord(message, info->objectGuid(), classId, COXTTcpConnectionInfo::HostAddressPropertyId, m_host->text(), device);
    if (quint16(m_port->value()) != info->port())
        appendChangeRecord(message, info->objectGuid(), classId, COXTTcpConnectionInfo::PortPropertyId, int(quint16(m_port->value())), device);
    // With 1500 stored and 1 shown, this gives 1000, which differs from 1500, but the field still
    // equals m_shownTimeout and no record is made. Setting 2 records 2000.
    const quint32 timeout = quint32(m_connectionTimeout->value()) * 1000;
    // A stored time-out the field cannot show exactly (1500 ms) is kept
    // until the operator sets another value.
    if (timeout != info->connectionTimeout() && m_connectionTimeout->value() != m_shownTimeout)
        appendChangeRecord(message, info->objectGuid(), classId, COXTTcpConnectionInfo::ConnectionTimeoutPropertyId, timeout, device);
}

void CTcpParametersWidget::collectChanges(COXTMessage **message, const COXTBaseConnectionInfo *connectionInfo,
                                          const COXTBaseKernelInfo *, const QUuid &deviceGuid)
{
    collectTcpChanges(message, connectionInfo, deviceGuid);
}

QList<QWidget *> CTcpParametersWidget::getInputWidgets() const
{
    return {m_host, m_port, m_connectionTimeout};
}

bool CTcpParametersWidget::checkParameters()
{
    return checkHost(m_host);
}

// ---------------------------------------------------------------------------

CTcpThroughReceiverParametersWidget::CTcpThroughReceiverParametersWidget(QWidget *parent, Qt::WindowFlags flags)
    : CTcpParametersWidget("WidgetTcpThroughReceiverParameters", parent, flags)
{
    const char *form = "WidgetTcpThroughReceiverParameters";
    resize(251, 147);
    // Replaces the 502 set by the base constructor.
    m_port->setValue(4001);
    m_useSerialNumber = new QCheckBox(formText(form, "Use serial number"), this);
    m_useSerialNumber->setObjectName(QStringLiteral("checkBoxUseSerialNumber"));
    // 0..255, so that a stored 255 is shown as it is.
    m_netAddress = createSpinBox(this, "spinBoxNetworkAddress", 0, 255, 0);
    m_serialNumber = lineEdit(this, "lineEditSerialNumber");
    // The base constructor has installed a QFormLayout, which makes this cast valid. Changing the
    // layout type there would break it.
    auto *layout = static_cast<QFormLayout *>(this->layout());
    layout->addRow(m_useSerialNumber);
    layout->addRow(label(this, "labelNetworkAddress", formText(form, "Network address:")), m_netAddress);
    layout->addRow(label(this, "labelSerialNumber", formText(form, "Serial number:")), m_serialNumber);
    setTabOrder(m_connectionTimeout, m_useSerialNumber);
    setTabOrder(m_useSerialNumber, m_netAddress);
    setTabOrder(m_netAddress, m_serialNumber);

    // Set before the connect below, so the slot does not run and both fields are given their state
    // by hand.
    m_useSerialNumber->setChecked(true);
    m_netAddress->setEnabled(false);
    m_serialNumber->setEnabled(true);
    // Eight digits, half as many as in the KVT-80 TCP form: the number has to fit the 32-bit
    // network address.
    m_serialNumber->setInputMask(QStringLiteral(">HHHHHHHH"));
    m_serialNumber->setText(QStringLiteral("00000000"));
    connect(m_useSerialNumber, &QCheckBox::stateChanged, this,
            &CTcpThroughReceiverParametersWidget::slotCheckBoxUseSerialNumberStateChanged);
}

// Keeps one of the two number sources open for input; setKernelInfo() calls it directly too.
void CTcpThroughReceiverParametersWidget::slotCheckBoxUseSerialNumberStateChanged(int state)
{
    m_netAddress->setEnabled(state != Qt::Checked);
    m_serialNumber->setEnabled(state == Qt::Checked);
}

// Through the receiver the serial number becomes the instrument's network
// address; 0 would address no instrument by its number.
bool CTcpThroughReceiverParametersWidget::checkParameters()
{
    // The host comes first, and its failure ends the check, so the operator sees one message at a
    // time.
    if (!CTcpParametersWidget::checkParameters())
        return false;
    // The check box has to be asked separately, since getSerialNumber() also returns 0 when it is
    // off.
    if (!m_useSerialNumber->isChecked() || getSerialNumber() != 0)
        return true;
    refuseZeroSerialNumber(m_serialNumber);
    return false;
}

// Returns 0 when the serial number is not in use or cannot be read. The text is hexadecimal:
// "0001E240" gives 123456.
quint32 CTcpThroughReceiverParametersWidget::getSerialNumber() const
{
    if (!m_useSerialNumber->isChecked())
        return 0;
    bool ok = false;
    const quint32 value = m_serialNumber->text().toUInt(&ok, 16);
    return ok ? value : 0;
}

// The single number that fillKernelInfo() stores and collectChanges() compares, whichever field it
// comes from.
quint32 CTcpThroughReceiverParametersWidget::networkAddress() const
{
    return m_useSerialNumber->isChecked() ? getSerialNumber() : quint32(m_netAddress->value());
}

COXTBaseConnectionInfo *CTcpThroughReceiverParametersWidget::createConnectionInfo()
{
    auto *info = new COXTTcpConnectionThroughReceiverInfo;
    fillTcpInfo(info);
    return info;
}

// The network address belongs to the kernel info, not to the connection info, so a new device
// needs this call besides createConnectionInfo().
void CTcpThroughReceiverParametersWidget::fillKernelInfo(COXTBaseKernelInfo *kernelInfo)
{
    if (auto *kernel = objectCast<COXTKVT80BaseKernelInfo>(kernelInfo))
        kernel->setNetAddress(networkAddress());
}

void CTcpThroughReceiverParametersWidget::setConnectionInfo(const COXTBaseConnectionInfo *connectionInfo)
{
    // Tested here because the base version would accept a plain TCP info as well.
    if (objectCast<COXTTcpConnectionThroughReceiverInfo>(connectionInfo))
        CTcpParametersWidget::setConnectionInfo(connectionInfo);
}

void CTcpThroughReceiverParametersWidget::setKernelInfo(const COXTBaseKernelInfo *kernelInfo)
{
    const auto *kernel = objectCast<COXTKVT80BaseKernelInfo>(kernelInfo);
    if (!kernel)
        return;
    // The stored number does not say which field it came from, so its size decides. 17 is shown as
    // a network address, 123456 as serial number 0001E240. A serial number of 000000C8 comes back
    // as address 200; the number is the same, so no change is recorded.
    if (kernel->netAddress() < 256) {
        m_useSerialNumber->setChecked(false);
        m_netAddress->setValue(int(kernel->netAddress()));
    } else {
        m_useSerialNumber->setChecked(true);
        // Padded with zeros to the eight digits the mask expects.
        m_serialNumber->setText(QStringLiteral("%1").arg(kernel->netAddress(), 8, 16, QLatin1Char('0')));
    }
    // Called directly because the box may already have had this state, in which case it emits no
    // signal.
    slotCheckBoxUseSerialNumberStateChanged(m_useSerialNumber->checkState());
    m_serialNumber->setReadOnly(true);
}

void CTcpThroughReceiverParametersWidget::collectChanges(COXTMessage **message,
                                                         const COXTBaseConnectionInfo *connectionInfo,
                                                         const COXTBaseKernelInfo *kernelInfo, const QUuid &deviceGuid)
{
    const auto *kernel = objectCast<COXTKVT80BaseKernelInfo>(kernelInfo);
    // Both objects are required: if either is missing or of another type, the TCP fields are not
    // compared either.
    if (!objectCast<COXTTcpConnectionThroughReceiverInfo>(connectionInfo) || !kernel)
        return;
    collectTcpChanges(message, connectionInfo, deviceGuid);
    const quint32 address = networkAddress();
    // Recorded under the guid and class id of the kernel info, where the address is kept.
    // Switching the check box alone gives no record if the resulting number stays the same.
    if (address != kernel->netAddress())
        appendChangeRecord(message, kernel->objectGuid(), COXTKVT80BaseKernelInfo::ClassID, COXTKVT80BaseKernelInfo::NetAddressPropertyId, address,
                           QVariant(deviceGuid));
}

QList<QWidget *> CTcpThroughReceiverParametersWidget::getInputWidgets() const
{
    return {m_host, m_port, m_connectionTimeout, m_useSerialNumber, m_netAddress, m_serialNumber};
}

// ---------------------------------------------------------------------------

CAuthRequestParametersWidget::CAuthRequestParametersWidget(int connectionType, QWidget *parent, Qt::WindowFlags flags)
    : CBaseParametersWidget(parent, flags), m_connectionType(connectionType)
{
    const char *form = "WidgetAuthRequestParameters";
    setObjectName(QLatin1String(form));
    resize(255, 95);
    m_host = lineEdit(this, "lineEditHost");
    m_default = new QCheckBox(formText(form, "Default settings"), this);
    m_default->setObjectName(QStringLiteral("checkBoxDefault"));
    m_user = lineEdit(this, "lineEditUser");
    m_password = lineEdit(this, "lineEditPassword");
    m_password->setEchoMode(QLineEdit::Password);
    auto *layout = formLayout("formLayout");
    layout->addRow(label(this, "labelHost", formText(form, "Host:")), m_host);
    // The cast chooses the overload for two widgets; a bare nullptr would fit the one taking a
    // layout too. The check box thus stands in the label column.
    layout->addRow(m_default, static_cast<QWidget *>(nullptr));
    layout->addRow(label(this, "labelPort", formText(form, "User:")), m_user);
    layout->addRow(label(this, "labelConnectionTimeout", formText(form, "Password:")), m_password);
    setFormLayout(this, layout);
    // The slot is not connected yet, so the login fields are disabled by hand to match.
    m_default->setChecked(true);
    m_user->setEnabled(false);
    m_password->setEnabled(false);

    m_host->setText(defaultHost(connectionType));
    connect(m_default, &QCheckBox::stateChanged, this, &CAuthRequestParametersWidget::slotCheckBoxDefaultStateChanged);
}

QString CAuthRequestParametersWidget::defaultHost(int connectionType)
{
    // value() returns an empty string for an unknown type and, unlike operator[], adds no entry to
    // the table.
    return defaultHosts().value(connectionType);
}

// Types other than SSH and API are ignored, which keeps the table at its two entries. Forms
// already open keep their host.
void CAuthRequestParametersWidget::setDefaultHost(int connectionType, const QString &host)
{
    if (connectionType == ConnectionTypeSsh || connectionType == ConnectionTypeApi)
        defaultHosts()[connectionType] = host;
}

// The login fields are open for input just while the default settings are off. Disabling them does
// not clear their text.
void CAuthRequestParametersWidget::slotCheckBoxDefaultStateChanged(int state)
{
    m_user->setEnabled(state != Qt::Checked);
    m_password->setEnabled(state != Qt::Checked);
}

COXTBaseConnectionInfo *CAuthRequestParametersWidget::createConnectionInfo()
{
    // The class of the info follows the type given to the constructor; the fields set below belong
    // to the common base class.
    COXTAuthRequestConnectionInfo *info = nullptr;
    if (m_connectionType == ConnectionTypeSsh)
        info = new COXTSSHConnectionInfo;
    else if (m_connectionType == ConnectionTypeApi)
        info = new COXTAPIConnectionInfo;
    else
        info = new COXTAuthRequestConnectionInfo;
    info->setHostAddress(m_host->text().trimmed());
    info->setUser(m_user->text().trimmed());
    // A password is taken as typed: blanks may belong to it.
    info->setPassword(m_password->text());
    // User and password have been stored above even if this flag is on, so the flag alone tells
    // whether the defaults apply.
    info->setDefaultAuthSettings(m_default->isChecked());
    return info;
}

void CAuthRequestParametersWidget::setConnectionInfo(const COXTBaseConnectionInfo *connectionInfo)
{
    const auto *info = objectCast<COXTAuthRequestConnectionInfo>(connectionInfo);
    if (!info)
        return;
    m_host->setText(info->hostAddress());
    m_default->setChecked(info->defaultAuthSettings());
    // Called directly for the case where setChecked() changes nothing and emits no signal.
    slotCheckBoxDefaultStateChanged(m_default->checkState());
    // Shows the values of storedUser() and storedPassword(). collectChanges() compares with the
    // same two getters; reading others here could turn an unedited form into a change.
    m_user->setText(info->storedUser());
    m_password->setText(info->storedPassword());
}

void CAuthRequestParametersWidget::collectChanges(COXTMessage **message, const COXTBaseConnectionInfo *connectionInfo,
                                                  const COXTBaseKernelInfo *, const QUuid &deviceGuid)
{
    const auto *info = objectCast<COXTAuthRequestConnectionInfo>(connectionInfo);
    if (!info)
        return;
    const QVariant device(deviceGuid);
    // The class id of the common base is used for SSH and API infos alike, because the property
    // ids below are taken from that class.
    const int classId = COXTAuthRequestConnectionInfo::ClassID;
    if (m_host->text() != info->hostAddress())
        appendChangeRecord(message, info->objectGuid(), classId, COXTAuthRequestConnectionInfo::HostAddressPropertyId, m_host->text(), device);
    if (m_default->isChecked() != info->defaultAuthSettings())
        appendChangeRecord(message, info->objectGuid(), classId, COXTAuthRequestConnectionInfo::DefaultAuthSettingsPropertyId, m_default->isChecked(), device);
    // Trimmed as at creation, whereas the password below is compared and recorded exactly as
    // typed.
    const QString user = m_user->text().trimmed();
    if (user != info->storedUser())
        appendChangeRecord(message, info->objectGuid(), classId, COXTAuthRequestConnectionInfo::UserPropertyId, user, device);
    if (m_password->text() != info->storedPassword())
        appendChangeRecord(message, info->objectGuid(), classId, COXTAuthRequestConnectionInfo::PasswordPropertyId,
                           m_password->text(), device);
}

QList<QWidget *> CAuthRequestParametersWidget::getInputWidgets() const
{
    return {m_host, m_user, m_password};
}

bool CAuthRequestParametersWidget::checkParameters()
{
    // Just the host is checked: an empty user or password is accepted.
    return checkHost(m_host);
}

} // namespace OXTGui
