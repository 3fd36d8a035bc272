/*
 * Runs a dialog for editing the brigade, work, field, cluster and well codes of one device,
 * pairing each code editor with a combo box of named directory entries. The constructor reads the
 * device's codes from the connected project, loads them into the editors, fills the combos and
 * only then connects signals. From there a typed code selects the matching entry, and a picked
 * entry writes its code back; either way the lists that depend on that code are refilled. The
 * shared flag m_updating marks changes made by the code itself, so the two directions don't
 * trigger each other. Server changes reach the same refill methods through the connection holder's
 * signals. The caller reads the result through the get...Code() methods, since nothing here sends
 * the codes to the device.
 */
#include "devconfig/formsetcodes.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <functional>
#include <limits>

#include "widgets/codestreeitems.h"
#include "connectionholder.h"
#include "devconfig/connectedproject.h"
#include "model/device.h"
#include "model/geoobject.h"
#include "model/geoobjectsholder.h"
#include "model/presentobjects.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"
#include "widgets/treecombobox.h"
#include "widgets/screenfit.h"

namespace OXTGui {

using OXTClient::CClientConnectionHolder;
using namespace OXTCore;

namespace {

// Name of the dynamic property that stores, on each code editor, a pointer to its combo box. It
// lets one slot serve several editors by looking up the partner of sender().
constexpr char kComboProperty[] = "ComboBoxPtr";
// The two values of m_deviceType this dialog handles. They decide which editors are visible, which
// ranges apply and which codes count as valid; with another value getCode() returns an empty
// string and isCodeValid() returns false.
constexpr int kModel7 = 1;
constexpr int kModel14 = 2;
constexpr int kEditorWidth = 100;

QString formText(const char *source)
{
    return QCoreApplication::translate("DialogSetCodes", source);
}

// True if the whole string parses as an unsigned decimal no greater than maximum. An empty string,
// letters, a negative number or a number too large for 32 bits fails in toUInt and gives false.
// With maximum 9999, "0012" passes as 12 and "10000" fails.
bool isDecimal(const QString &code, quint32 maximum)
{
    bool ok = false;
    const uint value = code.toUInt(&ok, 10);
    return ok && value <= maximum;
}

// Converts a code for a spin box, which takes an int. Text that isn't a number becomes 0, and a
// value above the int range is capped rather than wrapped to a negative: "3000000000" gives
// 2147483647.
int decimalOrZero(const QString &code)
{
    bool ok = false;
    const uint value = code.toUInt(&ok, 10);
    return ok ? int(qMin<uint>(value, uint(std::numeric_limits<int>::max()))) : 0;
}

// Adds a directory object. Its single code is stored as a one-element list so that selectByCode()
// and codeComboChosen() can treat it just like an absence entry, which may stand for several
// codes.
void appendEntry(QComboBox *combo, const QString &text, const QUuid &guid, const QString &code)
{
    combo->addItem(text, QVariant::fromValue(guid));
    const int index = combo->count() - 1;
    combo->setItemData(index, CFormSetCodes::DirectoryEntry, CFormSetCodes::KindRole);
    combo->setItemData(index, QStringList{code}, CFormSetCodes::CodesRole);
}

// Puts an entry without an object at the top of the list, so the last one inserted comes first.
// The codes are stored for an absence entry and ignored for a blank one, which therefore has no
// code to write to an editor.
void insertSpecialEntry(QComboBox *combo, const QString &text, int kind, const QStringList &codes)
{
    combo->insertItem(0, text, QVariant::fromValue(QUuid()));
    combo->setItemData(0, kind, CFormSetCodes::KindRole);
    if (kind == CFormSetCodes::AbsenceEntry)
        combo->setItemData(0, codes, CFormSetCodes::CodesRole);
}

// Sorts by the displayed name. It has to run before insertSpecialEntry(), because sorting
// afterwards would move the "-" entry in among the names.
void sortEntries(QComboBox *combo)
{
    combo->model()->sort(0, Qt::AscendingOrder);
}

// Depth-first search below parent, which isn't tested itself. A child is compared before its own
// children, and the first match is returned, or null if there is none.
QStandardItem *findItemIn(QStandardItem *parent, const QUuid &guid)
{
    for (int row = 0; row < parent->rowCount(); ++row) {
        QStandardItem *child = parent->child(row);
        if (!child)
            continue;
        if (child->data(Qt::UserRole).value<QUuid>() == guid)
            return child;
        if (QStandardItem *found = findItemIn(child, guid))
            return found;
    }
    return nullptr;
}

} // namespace

// Pointers to the widgets built in code. The widgets belong to their Qt parents, so deleting this
// struct frees just the pointers.
struct CFormSetCodes::SForm
{
    QLabel *labelSubdivision = nullptr;
    QWidget *widgetSubdivision = nullptr;
    QVBoxLayout *verticalLayoutSubdivision = nullptr;
    QSpinBox *spinBoxBrigade = nullptr;
    QSpinBox *spinBoxWork = nullptr;
    QSpinBox *spinBoxField = nullptr;
    QSpinBox *spinBoxCluster = nullptr;
    QSpinBox *spinBoxWell = nullptr;
    QLineEdit *lineEditField = nullptr;
    QLineEdit *lineEditCluster = nullptr;
    QLineEdit *lineEditWell = nullptr;
    QComboBox *comboBoxBrigade = nullptr;
    QComboBox *comboBoxWork = nullptr;
    QComboBox *comboBoxField = nullptr;
    QComboBox *comboBoxCluster = nullptr;
    QComboBox *comboBoxWell = nullptr;
    QPushButton *pushButtonOK = nullptr;
    QPushButton *pushButtonCancel = nullptr;
};

CFormSetCodes::CFormSetCodes(const QUuid &connectionGuid, const QUuid &deviceGuid, QWidget *parent,
                             Qt::WindowFlags flags)
    : CManagerSavedGeometryDialog(parent, flags)
    , m_form(new SForm)
    , m_connectionGuid(connectionGuid)
    , m_deviceGuid(deviceGuid)
{
    // The build methods fill the pointers in m_form, so this must come before any line that uses
    // an editor or a layout.
    buildForm();
    m_subdivisionModel = new QStandardItemModel(this);
    m_subdivisionCombo = new CTreeComboBox(this);
    m_subdivisionCombo->setObjectName(QStringLiteral("comboBoxSubdivision"));
    m_subdivisionCombo->setModel(m_subdivisionModel);
    m_form->verticalLayoutSubdivision->addWidget(m_subdivisionCombo);
    setTabOrder(m_subdivisionCombo, m_form->spinBoxBrigade);

    // The project is opened here for reading the device's state, and the object pointers taken
    // from it are used only until unlock() below.
    CConnectedProject mirror(m_connectionGuid);
    COXTSystem *system = mirror.system();
    COXTDevice *device = system ? system->device(m_deviceGuid) : nullptr;
    auto *state = device ? objectCast<COXTKVT80DeviceState>(device->deviceState()) : nullptr;
    // Leaving here or at the subdivision check below skips connectEditors(), so the combos stay
    // empty and don't follow the editors. OK and Cancel still work, as buildButtons() has already
    // connected them.
    if (!state || !system->stuffHolder() || !system->geoObjectsHolder())
        return;
    // The order matters from here: the type selects the editors and ranges in configureEditors(),
    // and the ranges must be set before the codes are loaded. A brigade code of 123456 for
    // kModel14 would otherwise be cut to 9999, the upper limit the spin boxes are built with.
    m_deviceType = device->deviceType();
    configureEditors();
    loadCodes(state->brigadeCode(), state->workCode(), state->fieldCode(), state->clusterCode(), state->wellCode());
    m_deviceSubdivisionGuid = device->subDivisionGuid();
    const COXTSubdivision *subdivision = system->stuffHolder()->findSubdivision(m_deviceSubdivisionGuid);
    if (!subdivision)
        return;
    fillSubdivisionCombo(subdivision);
    // The geo combos are selected from the codes that are in the editors, so loadCodes() has to
    // run first.
    fillGeoCombos(system->geoObjectsHolder(), 0);
    // Releases the project before the subdivision slot below, which opens it again on its own. The
    // pointers system, device, state and subdivision must not be used after this.
    mirror.unlock();

    // The pointers are stored as QObject * and cast back with qobject_cast in the editor slots.
    // They have to be set before connectEditors(), since a slot that finds no combo returns
    // without doing anything.
    m_form->spinBoxBrigade->setProperty(kComboProperty, QVariant::fromValue<QObject *>(m_form->comboBoxBrigade));
    m_form->spinBoxWork->setProperty(kComboProperty, QVariant::fromValue<QObject *>(m_form->comboBoxWork));
    m_form->spinBoxField->setProperty(kComboProperty, QVariant::fromValue<QObject *>(m_form->comboBoxField));
    m_form->lineEditField->setProperty(kComboProperty, QVariant::fromValue<QObject *>(m_form->comboBoxField));
    m_form->spinBoxCluster->setProperty(kComboProperty, QVariant::fromValue<QObject *>(m_form->comboBoxCluster));
    m_form->lineEditCluster->setProperty(kComboProperty, QVariant::fromValue<QObject *>(m_form->comboBoxCluster));
    m_form->spinBoxWell->setProperty(kComboProperty, QVariant::fromValue<QObject *>(m_form->comboBoxWell));
    m_form->lineEditWell->setProperty(kComboProperty, QVariant::fromValue<QObject *>(m_form->comboBoxWell));
    // The combo's signal isn't connected yet, so the slot is called by hand to fill the brigade
    // and work lists for the subdivision selected first.
    slotSubdivisionsComboCurrentIndexChanged(m_subdivisionCombo->currentIndex());
    connectEditors();
}

// The combo is deleted before the model it displays. Both are children of the dialog too, but a
// QObject leaves its parent when deleted, so Qt doesn't delete them a second time.
CFormSetCodes::~CFormSetCodes()
{
    delete m_subdivisionCombo;
    delete m_subdivisionModel;
    delete m_form;
}

void CFormSetCodes::buildForm()
{
    setObjectName(QStringLiteral("DialogSetCodes"));
    resizeWithinScreen(this, QSize(257, 310));
    setWindowTitle(formText("Set codes"));
    SForm &f = *m_form;
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout_5"));

    layout->addLayout(buildSubdivisionRow());

    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    layout->addLayout(buildCodesGrid());

    layout->addLayout(buildButtons());

    // The order follows the rows of the grid, code editor first and then its combo. The list can
    // be made only after the build methods above have created the widgets. The constructor later
    // puts the subdivision combo in front of the brigade spin box.
    const QList<QWidget *> order{f.spinBoxBrigade, f.comboBoxBrigade, f.spinBoxWork,     f.comboBoxWork,
                                 f.spinBoxField,   f.lineEditField,   f.comboBoxField,   f.spinBoxCluster,
                                 f.lineEditCluster, f.comboBoxCluster, f.spinBoxWell,    f.lineEditWell,
                                 f.comboBoxWell,   f.pushButtonOK,    f.pushButtonCancel};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
}

// Builds the label and an empty container. The constructor puts the tree combo into the container
// later, and zero margins and spacing let the combo fill it edge to edge like an ordinary field of
// the form.
QFormLayout *CFormSetCodes::buildSubdivisionRow()
{
    SForm &f = *m_form;
    auto *top = new QFormLayout;
    top->setObjectName(QStringLiteral("formLayout"));
    f.labelSubdivision = new QLabel(formText("Subdivision:"), this);
    f.labelSubdivision->setObjectName(QStringLiteral("labelSubdivision"));
    f.widgetSubdivision = new QWidget(this);
    f.widgetSubdivision->setObjectName(QStringLiteral("widgetSubdivision"));
    f.verticalLayoutSubdivision = new QVBoxLayout(f.widgetSubdivision);
    f.verticalLayoutSubdivision->setObjectName(QStringLiteral("verticalLayoutSubdivision"));
    f.verticalLayoutSubdivision->setSpacing(0);
    f.verticalLayoutSubdivision->setContentsMargins(0, 0, 0, 0);
    top->addRow(f.labelSubdivision, f.widgetSubdivision);
    return top;
}

// Lays out three columns: labels, code editors and combos of names. Row 0 holds the headings and
// rows 1 to 5 hold brigade, work, field, cluster and well.
QGridLayout *CFormSetCodes::buildCodesGrid()
{
    SForm &f = *m_form;
    auto *codes = new QGridLayout;
    codes->setObjectName(QStringLiteral("gridLayoutCodes"));
    int labelRow = 0;
    const QList<QPair<const char *, const char *>> labelTexts{{"labelEmpty", ""},          {"labelBrigade", "Brigade:"},
                                                              {"labelWork", "Work:"},     {"labelField", "Field:"},
                                                              {"labelCluster", "Cluster:"}, {"labelWell", "Well:"}};
    // The row number comes from the position in the list: labelEmpty takes the corner at row 0 and
    // labelWell ends at row 5. The order must stay in step with the row numbers used for the
    // editors below.
    for (const auto &entry : labelTexts) {
        auto *label = new QLabel(*entry.second ? formText(entry.second) : QString(), this);
        label->setObjectName(QLatin1String(entry.first));
        codes->addWidget(label, labelRow++, 0);
    }
    auto *labelCode = new QLabel(formText("Code:"), this);
    labelCode->setObjectName(QStringLiteral("labelCode"));
    auto *labelValue = new QLabel(formText("Value:"), this);
    labelValue->setObjectName(QStringLiteral("labelValue"));
    codes->addWidget(labelCode, 0, 1);
    codes->addWidget(labelValue, 0, 2);
    auto spin = [this](const char *name) {
        auto *box = new QSpinBox(this);
        box->setObjectName(QLatin1String(name));
        box->setFixedWidth(kEditorWidth);
        // A starting range only; configureEditors() sets the final one once the device type is
        // known.
        box->setRange(0, 9999);
        return box;
    };
    auto edit = [this](const char *name) {
        auto *lineEdit = new QLineEdit(this);
        lineEdit->setObjectName(QLatin1String(name));
        lineEdit->setFixedWidth(kEditorWidth);
        return lineEdit;
    };
    auto combo = [this](const char *name) {
        auto *box = new QComboBox(this);
        box->setObjectName(QLatin1String(name));
        return box;
    };
    f.spinBoxBrigade = spin("spinBoxBrigade");
    f.comboBoxBrigade = combo("comboBoxBrigade");
    codes->addWidget(f.spinBoxBrigade, 1, 1);
    codes->addWidget(f.comboBoxBrigade, 1, 2);
    f.spinBoxWork = spin("spinBoxWork");
    f.comboBoxWork = combo("comboBoxWork");
    codes->addWidget(f.spinBoxWork, 2, 1);
    codes->addWidget(f.comboBoxWork, 2, 2);
    // Puts a spin box and a line edit into the same cell for a code that may be a number or text.
    // configureEditors() hides one of the two, and the layout then gives the cell to the other.
    auto geoRow = [&](int row, const char *layoutName, QSpinBox *box, QLineEdit *lineEdit, QComboBox *comboBox) {
        auto *pair = new QVBoxLayout;
        pair->setObjectName(QLatin1String(layoutName));
        pair->addWidget(box);
        pair->addWidget(lineEdit);
        codes->addLayout(pair, row, 1);
        codes->addWidget(comboBox, row, 2);
    };
    f.spinBoxField = spin("spinBoxField");
    f.lineEditField = edit("lineEditField");
    f.comboBoxField = combo("comboBoxField");
    geoRow(3, "verticalLayout", f.spinBoxField, f.lineEditField, f.comboBoxField);
    f.spinBoxCluster = spin("spinBoxCluster");
    f.lineEditCluster = edit("lineEditCluster");
    f.comboBoxCluster = combo("comboBoxCluster");
    geoRow(4, "verticalLayout_2", f.spinBoxCluster, f.lineEditCluster, f.comboBoxCluster);
    f.spinBoxWell = spin("spinBoxWell");
    f.lineEditWell = edit("lineEditWell");
    f.comboBoxWell = combo("comboBoxWell");
    geoRow(5, "verticalLayout_3", f.spinBoxWell, f.lineEditWell, f.comboBoxWell);
    // Extra width goes to the column of names, as the editors have a fixed width.
    codes->setColumnStretch(2, 1);
    return codes;
}

QHBoxLayout *CFormSetCodes::buildButtons()
{
    SForm &f = *m_form;
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    f.pushButtonOK = new QPushButton(formText("OK"), this);
    f.pushButtonOK->setObjectName(QStringLiteral("pushButtonOK"));
    f.pushButtonCancel = new QPushButton(formText("Cancel"), this);
    f.pushButtonCancel->setObjectName(QStringLiteral("pushButtonCancel"));
    buttons->addWidget(f.pushButtonOK);
    buttons->addWidget(f.pushButtonCancel);
    connect(f.pushButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(f.pushButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    return buttons;
}

// Shows the editors that suit the device type and sets their limits. For kModel7 the five codes
// are numbers up to 9999. For kModel14 brigade and work are numbers up to 99999999 and 99999,
// while the other three are text of at most 8 characters. These limits match isCodeValid(), so a
// change to one needs the same change to the other.
void CFormSetCodes::configureEditors()
{
    SForm &f = *m_form;
    if (m_deviceType == kModel7) {
        f.lineEditField->hide();
        f.lineEditCluster->hide();
        f.lineEditWell->hide();
        for (QSpinBox *box : {f.spinBoxBrigade, f.spinBoxWork, f.spinBoxField, f.spinBoxCluster, f.spinBoxWell}) {
            box->setRange(0, 9999);
            box->setValue(0);
        }
    } else if (m_deviceType == kModel14) {
        f.spinBoxField->hide();
        f.spinBoxCluster->hide();
        f.spinBoxWell->hide();
        f.spinBoxBrigade->setRange(0, 99999999);
        f.spinBoxBrigade->setValue(0);
        f.spinBoxWork->setRange(0, 99999);
        f.spinBoxWork->setValue(0);
        for (QLineEdit *edit : {f.lineEditField, f.lineEditCluster, f.lineEditWell})
            edit->setMaxLength(8);
    }
    // The height is measured after the unused editors are hidden and then fixed, so the dialog can
    // be resized in width only.
    adjustSize();
    setMinimumHeight(height());
    setMaximumHeight(height());
}

// Puts the device's codes into the visible editors. It runs before connectEditors(), so setting
// the values starts no refill. A numeric editor shows 0 for a code that isn't a decimal number and
// its limit for one beyond its range.
void CFormSetCodes::loadCodes(const QString &brigade, const QString &work, const QString &field,
                              const QString &cluster, const QString &well)
{
    SForm &f = *m_form;
    f.spinBoxBrigade->setValue(decimalOrZero(brigade));
    f.spinBoxWork->setValue(decimalOrZero(work));
    if (m_deviceType == kModel7) {
        f.spinBoxField->setValue(decimalOrZero(field));
        f.spinBoxCluster->setValue(decimalOrZero(cluster));
        f.spinBoxWell->setValue(decimalOrZero(well));
    } else if (m_deviceType == kModel14) {
        f.lineEditField->setText(field);
        f.lineEditCluster->setText(cluster);
        f.lineEditWell->setText(well);
    }
}

// Connects the operator's changes and the server's changes to the slots. It is the constructor's
// last step, because the slots rely on the filled combos and on the combo property of the editors.
// rebuildSubdivisionTree() takes the first of these connections off and puts it back, so both
// places must name the same signal and slot.
void CFormSetCodes::connectEditors()
{
    SForm &f = *m_form;
    connect(m_subdivisionCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CFormSetCodes::slotSubdivisionsComboCurrentIndexChanged);
    connect(f.comboBoxBrigade, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CFormSetCodes::slotBrigadeComboCurrentIndexChanged);
    connect(f.comboBoxWork, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CFormSetCodes::slotWorkComboCurrentIndexChanged);
    connect(f.comboBoxField, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CFormSetCodes::slotFieldComboCurrentIndexChanged);
    connect(f.comboBoxCluster, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CFormSetCodes::slotClusterComboCurrentIndexChanged);
    connect(f.comboBoxWell, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CFormSetCodes::slotWellComboCurrentIndexChanged);
    // Editors hidden for this device type are left unconnected; for kModel14 the three text
    // editors are connected below in place of the spin boxes.
    QList<QSpinBox *> spins{f.spinBoxBrigade, f.spinBoxWork};
    if (m_deviceType == kModel7)
        spins << f.spinBoxField << f.spinBoxCluster << f.spinBoxWell;
    for (QSpinBox *box : spins)
        connect(box, QOverload<int>::of(&QSpinBox::valueChanged), this, &CFormSetCodes::slotCodeSpinBoxValueChanged);
    if (m_deviceType == kModel14) {
        for (QLineEdit *edit : {f.lineEditField, f.lineEditCluster, f.lineEditWell})
            connect(edit, &QLineEdit::textChanged, this, &CFormSetCodes::slotCodeLineEditTextChanged);
    }

    // The dialog is the receiver of these connections, so Qt drops them when it is destroyed, even
    // though the holder lives on.
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    connect(holder, &CClientConnectionHolder::signalConnectionSystemDeinitialized, this,
            &CFormSetCodes::slotConnectionSystemDeinitialized);
    connect(holder, &CClientConnectionHolder::signalConnectionDeletedDevice, this,
            &CFormSetCodes::slotConnectionDeletedDevice);
    connect(holder, &CClientConnectionHolder::signalConnectionAddedSubdivision, this,
            &CFormSetCodes::slotConnectionAddedSubdivision);
    connect(holder, &CClientConnectionHolder::signalConnectionRemovedSubdivision, this,
            &CFormSetCodes::slotConnectionRemovedSubdivision);
    connect(holder, &CClientConnectionHolder::signalConnectionChangedOXTObject, this,
            &CFormSetCodes::slotConnectionChangedOXTObject);
    connect(holder, &CClientConnectionHolder::signalConnectionAddedBrigade, this,
            &CFormSetCodes::slotConnectionAddedBrigade);
    connect(holder, &CClientConnectionHolder::signalConnectionRemovedBrigade, this,
            &CFormSetCodes::slotConnectionRemovedBrigade);
    connect(holder, &CClientConnectionHolder::signalConnectionAddedWork, this,
            &CFormSetCodes::slotConnectionAddedWork);
    connect(holder, &CClientConnectionHolder::signalConnectionRemovedWork, this,
            &CFormSetCodes::slotConnectionRemovedWork);
    connect(holder, &CClientConnectionHolder::signalConnectionAddedField, this,
            &CFormSetCodes::slotConnectionAddedField);
    connect(holder, &CClientConnectionHolder::signalConnectionRemovedField, this,
            &CFormSetCodes::slotConnectionRemovedField);
    connect(holder, &CClientConnectionHolder::signalConnectionAddedCluster, this,
            &CFormSetCodes::slotConnectionAddedCluster);
    connect(holder, &CClientConnectionHolder::signalConnectionRemovedCluster, this,
            &CFormSetCodes::slotConnectionRemovedCluster);
    connect(holder, &CClientConnectionHolder::signalConnectionAddedWell, this,
            &CFormSetCodes::slotConnectionAddedWell);
    connect(holder, &CClientConnectionHolder::signalConnectionRemovedWell, this,
            &CFormSetCodes::slotConnectionRemovedWell);
    connect(holder, &CClientConnectionHolder::signalConnectionSettedCodesIndicatingAbsenceOfGeoObject, this,
            &CFormSetCodes::slotConnectionSettedCodesIndicatingAbsenceOfGeoObject);
}

// ------------------------------------------------------------ codes

bool CFormSetCodes::isCodeValid(EKVT80CodeType type, const QString &code) const
{
    if (m_deviceType == kModel7)
        return isDecimal(code, 9999);
    if (m_deviceType != kModel14)
        return false;
    switch (type) {
    case KVT80CodeBrigade: return isDecimal(code, 99999999);
    case KVT80CodeWork: return isDecimal(code, 99999);
    default: return code.size() <= 8;
    }
}

// Reads the code from the editor that is visible for this device type, so the editors are the one
// source of the current codes and the combos merely follow them. Text is trimmed here, as it is in
// slotCodeLineEditTextChanged(), so that both look up the same code.
QString CFormSetCodes::getCode(EKVT80CodeType type) const
{
    const SForm &f = *m_form;
    if (m_deviceType != kModel7 && m_deviceType != kModel14)
        return QString();
    const bool model7 = m_deviceType == kModel7;
    switch (type) {
    case KVT80CodeBrigade: return QString::number(f.spinBoxBrigade->value());
    case KVT80CodeWork: return QString::number(f.spinBoxWork->value());
    case KVT80CodeField:
        return model7 ? QString::number(f.spinBoxField->value()) : f.lineEditField->text().trimmed();
    case KVT80CodeCluster:
        return model7 ? QString::number(f.spinBoxCluster->value()) : f.lineEditCluster->text().trimmed();
    case KVT80CodeWell:
        return model7 ? QString::number(f.spinBoxWell->value()) : f.lineEditWell->text().trimmed();
    }
    return QString();
}

QString CFormSetCodes::getBrigadeCode() const
{
    return getCode(KVT80CodeBrigade);
}

QString CFormSetCodes::getWorkCode() const
{
    return getCode(KVT80CodeWork);
}

QString CFormSetCodes::getFieldCode() const
{
    return getCode(KVT80CodeField);
}

QString CFormSetCodes::getClusterCode() const
{
    return getCode(KVT80CodeCluster);
}

QString CFormSetCodes::getWellCode() const
{
    return getCode(KVT80CodeWell);
}

// Writes a picked entry's code into its editor. A spin box keeps its value if the code isn't a
// decimal number, while a text editor takes the code as it is, including an empty one. Setting the
// value fires the editor's signal, so codeComboChosen() sets m_updating around the call.
void CFormSetCodes::writeCode(EKVT80CodeType type, const QString &code)
{
    SForm &f = *m_form;
    const bool decimal = isDecimal(code, std::numeric_limits<quint32>::max());
    if (type == KVT80CodeBrigade || type == KVT80CodeWork) {
        if (decimal && (m_deviceType == kModel7 || m_deviceType == kModel14))
            (type == KVT80CodeBrigade ? f.spinBoxBrigade : f.spinBoxWork)->setValue(decimalOrZero(code));
        return;
    }
    QSpinBox *box = type == KVT80CodeField ? f.spinBoxField : type == KVT80CodeCluster ? f.spinBoxCluster : f.spinBoxWell;
    QLineEdit *edit =
        type == KVT80CodeField ? f.lineEditField : type == KVT80CodeCluster ? f.lineEditCluster : f.lineEditWell;
    if (m_deviceType == kModel7 && decimal)
        box->setValue(decimalOrZero(code));
    else if (m_deviceType == kModel14)
        edit->setText(code);
}

// ------------------------------------------------------------ combo fills

void CFormSetCodes::fillSubdivisionCombo(const COXTSubdivision *subdivision)
{
    m_subdivisionModel->removeRows(0, m_subdivisionModel->rowCount());
    if (!subdivision)
        return;
    appendCodesTreeItems(m_subdivisionModel, subdivision, nullptr);
    // Sorting comes before the selection, because it can change which item is at row 0.
    m_subdivisionModel->sort(0, Qt::AscendingOrder);
    m_subdivisionCombo->setCurrentModelIndex(m_subdivisionModel->index(0, 0));
}

// Lists the brigades of the subdivision and of the whole branch below it, whereas fillWorks()
// takes the works of a single subdivision. With null just the blank entry is left.
void CFormSetCodes::fillBrigades(const COXTSubdivision *subdivision)
{
    QComboBox *combo = m_form->comboBoxBrigade;
    combo->clear();
    // A std::function is used because the lambda has to call itself for the child subdivisions.
    std::function<void(const COXTSubdivision *)> walk = [&](const COXTSubdivision *branch) {
        for (const COXTBrigade *brigade : OXTCore::presentObjects(branch->brigades())) {
            if (isCodeValid(KVT80CodeBrigade, brigade->code()))
                appendEntry(combo, brigade->name(), brigade->objectGuid(), brigade->code());
        }
        for (const COXTSubdivision *child : OXTCore::presentObjects(branch->subdivisions()))
            walk(child);
    };
    if (subdivision)
        walk(subdivision);
    sortEntries(combo);
    // Added after sorting so that it stays first. It is what the combo shows when the code in the
    // editor matches no brigade.
    insertSpecialEntry(combo, QString(), BlankEntry, QStringList());
}

// Lists the works of exactly the given subdivision, without its children. With null the combo
// holds just the blank entry.
void CFormSetCodes::fillWorks(const COXTSubdivision *subdivision)
{
    QComboBox *combo = m_form->comboBoxWork;
    combo->clear();
    if (subdivision) {
        for (const COXTWork *work : OXTCore::presentObjects(subdivision->works())) {
            if (isCodeValid(KVT80CodeWork, work->code()))
                appendEntry(combo, work->name(), work->objectGuid(), work->code());
        }
    }
    sortEntries(combo);
    insertSpecialEntry(combo, QString(), BlankEntry, QStringList());
}

// Refills the geo combos from the given level down, keeping those above: 0 does field, cluster and
// well, 1 does cluster and well, 2 does well alone. The codes are read from the editors, resolved
// to objects by the holder, and used both to choose the candidates and to select the current
// entry. The editors aren't changed.
void CFormSetCodes::fillGeoCombos(const COXTGeoObjectsHolder *holder, int level)
{
    SForm &f = *m_form;
    // Clearing, filling and selecting fire the combos' signals, which codeComboChosen() ignores
    // while the flag is set. The old value is restored at the end, so a call made inside another
    // update doesn't end that update early.
    const bool wasUpdating = m_updating;
    m_updating = true;
    if (level == 0)
        f.comboBoxField->clear();
    if (level <= 1)
        f.comboBoxCluster->clear();
    f.comboBoxWell->clear();

    const QString fieldCode = getFieldCode();
    const QString clusterCode = getClusterCode();
    const QString wellCode = getWellCode();
    QUuid fieldGuid;
    QUuid clusterGuid;
    QUuid wellGuid;
    holder->resolveGeoCodes(fieldCode, clusterCode, wellCode, fieldGuid, clusterGuid, wellGuid);
    const QStringList fieldAbsence = holder->codesIndicatingAbsenceOfField();
    const QStringList clusterAbsence = holder->codesIndicatingAbsenceOfCluster();
    const QStringList wellAbsence = holder->codesIndicatingAbsenceOfWell();
    // An empty code counts as absence as well as the codes the project lists for it. This is kept
    // apart from a code that matches no object, which selects the blank entry rather than "-".
    const bool fieldAbsent = fieldCode.isEmpty() || fieldAbsence.contains(fieldCode);
    const bool clusterAbsent = clusterCode.isEmpty() || clusterAbsence.contains(clusterCode);
    const bool wellAbsent = wellCode.isEmpty() || wellAbsence.contains(wellCode);
    const COXTField *field = holder->fields().value(fieldGuid, nullptr);

    // Fills one combo in the order blank entry, "-", then names sorted. It is generic because the
    // candidates are maps with different value types, each converted to COXTGeoObject here.
    auto fill = [this](QComboBox *combo, EKVT80CodeType type, const auto &candidates, const QStringList &absence) {
        for (const COXTGeoObject *object : candidates) {
            if (isCodeValid(type, object->code()))
                appendEntry(combo, object->name(), object->objectGuid(), object->code());
        }
        sortEntries(combo);
        // The "-" entry appears only when there is a code that can express absence. With the
        // absence codes "0" and emptyCodeValid() true it carries "0" and the empty string: either
        // one in the editor selects it, and picking it writes "0", the first. Without listed
        // codes, picking it writes the empty string.
        if (!absence.isEmpty() || emptyCodeValid()) {
            QStringList codes = absence;
            if (emptyCodeValid())
                codes.append(QString());
            insertSpecialEntry(combo, QStringLiteral("-"), AbsenceEntry, codes);
        }
        insertSpecialEntry(combo, QString(), BlankEntry, QStringList());
    };
    if (level == 0)
        fill(f.comboBoxField, KVT80CodeField, holder->fields(), fieldAbsence);
    if (level <= 1) {
        // A resolved field offers its own clusters, and an absent field offers those the holder
        // gives directly. For a code that matches no field the map stays empty, as the parent is
        // unknown.
        QMap<QUuid, COXTCluster *> clusters;
        if (field)
            clusters = field->clusters();
        else if (fieldAbsent)
            clusters = holder->clusters();
        fill(f.comboBoxCluster, KVT80CodeCluster, clusters, clusterAbsence);
    }
    // The wells follow the cluster in the same way. A resolved cluster gives its own wells, and an
    // absent one gives the wells attached directly to the field, or the holder's if no field was
    // resolved. With field "12" resolved and an empty cluster code, the list is field->wells().
    QMap<QUuid, COXTWell *> wells;
    if (const COXTCluster *cluster = holder->findCluster(clusterGuid))
        wells = cluster->wells();
    else if (clusterAbsent)
        wells = field ? field->wells() : holder->wells();
    fill(f.comboBoxWell, KVT80CodeWell, wells, wellAbsence);

    // Selected only after the lists are complete, and only in the combos that were refilled.
    if (level == 0)
        selectByGuid(f.comboBoxField, fieldGuid, fieldAbsent);
    if (level <= 1)
        selectByGuid(f.comboBoxCluster, clusterGuid, clusterAbsent);
    selectByGuid(f.comboBoxWell, wellGuid, wellAbsent);
    m_updating = wasUpdating;
}

// Refreshes the work list and, if brigadesToo is set, the brigade list for the chosen subdivision.
// The brigade code leads to the subdivision that holds the brigade, and the works are taken from
// there, so the works depend on the brigade code. With null both combos stay as they are.
void CFormSetCodes::rebuildBrigadesAndWorks(const COXTSubdivision *subdivision, bool brigadesToo)
{
    if (!subdivision)
        return;
    const bool wasUpdating = m_updating;
    m_updating = true;
    const QString brigadeCode = getBrigadeCode();
    const QString workCode = getWorkCode();
    bool found = false;
    QUuid holderGuid;
    QUuid brigadeGuid;
    // holderGuid and brigadeGuid are outputs, and the work lookup below needs holderGuid, so the
    // brigade has to be resolved first even when its combo isn't refilled.
    subdivision->brigadeNameByCode(brigadeCode, found, holderGuid, brigadeGuid);
    QUuid workGuid;
    subdivision->workNameByCode(workCode, holderGuid, found, workGuid);
    if (brigadesToo) {
        fillBrigades(subdivision);
        selectByGuid(m_form->comboBoxBrigade, brigadeGuid, false);
    }
    // The branch itself is compared first, so the result doesn't depend on whether
    // findSubdivision() can return the object it is called on. If nothing is found, fillWorks()
    // gets null and leaves just the blank entry.
    const COXTSubdivision *works =
        holderGuid == subdivision->objectGuid() ? subdivision : subdivision->findSubdivision(holderGuid);
    fillWorks(works);
    selectByGuid(m_form->comboBoxWork, workGuid, false);
    m_updating = wasUpdating;
}

// Finds the tree item that carries the id. A null id is refused, because an item without a stored
// id also reads as null and would match by accident.
QStandardItem *CFormSetCodes::findItemByGuid(QStandardItemModel *model, const QUuid &guid)
{
    if (!model || guid.isNull())
        return nullptr;
    return findItemIn(model->invisibleRootItem(), guid);
}

// Refills the tree after a server change and tries to keep the operator's choice. If the
// remembered subdivision is still there, it is selected again, and the brigades and works are
// refreshed only when reselect is set. If it is gone, the first row becomes current and its
// brigades and works are loaded.
void CFormSetCodes::rebuildSubdivisionTree(const COXTSystem *system, bool reselect)
{
    // Must be read before the refill, which clears the model and with it the current index.
    const QUuid remembered = currentTreeSubdivisionGuid();
    // Clearing and selecting move the current index through rows the operator didn't choose.
    // Without the disconnect, each move would rebuild the brigade and work lists.
    disconnect(m_subdivisionCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
               &CFormSetCodes::slotSubdivisionsComboCurrentIndexChanged);
    const COXTStuffHolder *stuff = system ? system->stuffHolder() : nullptr;
    fillSubdivisionCombo(stuff ? stuff->findSubdivision(m_deviceSubdivisionGuid) : nullptr);
    if (QStandardItem *item = findItemByGuid(m_subdivisionModel, remembered)) {
        m_subdivisionCombo->setCurrentModelIndex(item->index());
        if (reselect)
            slotSubdivisionsComboCurrentIndexChanged(m_subdivisionCombo->currentIndex());
    } else {
        slotSubdivisionsComboCurrentIndexChanged(m_subdivisionCombo->currentIndex());
    }
    connect(m_subdivisionCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CFormSetCodes::slotSubdivisionsComboCurrentIndexChanged);
}

// Opens the project and refills the geo combos from the given level. Slots that already have the
// holder at hand call fillGeoCombos() directly.
void CFormSetCodes::geoFill(int level)
{
    CConnectedProject mirror(m_connectionGuid);
    if (mirror.system() && mirror.system()->geoObjectsHolder())
        fillGeoCombos(mirror.system()->geoObjectsHolder(), level);
}

// Opens the project and rebuilds the lists for the subdivision selected in the tree. With an empty
// tree there is no id, and the lists are left alone.
void CFormSetCodes::workRebuildForCurrentSubdivision(bool brigadesToo)
{
    const QUuid current = currentTreeSubdivisionGuid();
    if (current.isNull())
        return;
    CConnectedProject mirror(m_connectionGuid);
    if (!mirror.system() || !mirror.system()->stuffHolder())
        return;
    rebuildBrigadesAndWorks(mirror.system()->stuffHolder()->findSubdivision(current), brigadesToo);
}

// ------------------------------------------------------------ selection

void CFormSetCodes::selectByGuid(QComboBox *combo, const QUuid &guid, bool absent)
{
    const int wanted = absent ? AbsenceEntry : BlankEntry;
    for (int i = 0; i < combo->count(); ++i) {
        const QUuid entryGuid = combo->itemData(i, GuidRole).value<QUuid>();
        const int kind = combo->itemData(i, KindRole).toInt();
        if (guid.isNull() ? (entryGuid.isNull() && kind == wanted) : (entryGuid == guid && kind == DirectoryEntry)) {
            combo->setCurrentIndex(i);
            return;
        }
    }
}

// Selects the first entry whose code list contains the code, or the blank entry if there is none.
// When two brigades share code "5", the one sorted first by name is chosen. The comparison is of
// text, not of numbers. It sets m_updating itself, so the selection isn't taken for the operator's
// choice and written back to the editor.
void CFormSetCodes::selectByCode(QComboBox *combo, const QString &code)
{
    const bool wasUpdating = m_updating;
    m_updating = true;
    int blank = -1;
    int match = -1;
    for (int i = 0; i < combo->count() && match < 0; ++i) {
        if (combo->itemData(i, KindRole).toInt() == BlankEntry) {
            if (blank < 0)
                blank = i;
            continue;
        }
        if (combo->itemData(i, CodesRole).toStringList().contains(code))
            match = i;
    }
    if (match >= 0)
        combo->setCurrentIndex(match);
    else if (blank >= 0)
        combo->setCurrentIndex(blank);
    m_updating = wasUpdating;
}

QUuid CFormSetCodes::currentTreeSubdivisionGuid() const
{
    return m_subdivisionCombo->currentModelIndex().data(Qt::UserRole).value<QUuid>();
}

// Tells whether a change in the given subdivision can affect the brigade and work lists, which
// cover the selected subdivision and the branch below it. The selected one is compared directly
// before the branch is searched. A null id on either side gives false.
bool CFormSetCodes::withinCurrentTreeSubdivision(const COXTSystem *system, const QUuid &subdivisionGuid) const
{
    const QUuid current = currentTreeSubdivisionGuid();
    if (current.isNull() || subdivisionGuid.isNull())
        return false;
    if (subdivisionGuid == current)
        return true;
    const COXTSubdivision *branch = system->stuffHolder() ? system->stuffHolder()->findSubdivision(current) : nullptr;
    return branch && branch->findSubdivision(subdivisionGuid);
}

// ------------------------------------------------------------ operator's slots

void CFormSetCodes::slotSubdivisionsComboCurrentIndexChanged(int)
{
    workRebuildForCurrentSubdivision(true);
}

// Common handling of an entry picked in any of the five code combos. It writes the entry's code to
// the editor and then refills what depends on that code: works after a brigade, clusters and wells
// after a field, wells after a cluster. The refill starts below the picked combo, so that combo
// isn't cleared while its own signal is being handled.
void CFormSetCodes::codeComboChosen(QComboBox *combo, EKVT80CodeType type, int index)
{
    if (m_updating || index < 0)
        return;
    // The blank entry has no code to write, so picking it returns the combo to the entry that
    // matches the editor. It stays blank only if the editor's code matches nothing.
    if (combo->itemData(index, KindRole).toInt() == BlankEntry) {
        selectByCode(combo, getCode(type));
    } else {
        const QStringList codes = combo->itemData(index, CodesRole).toStringList();
        if (codes.isEmpty())
            return;
        // Without the flag, the editor's slot would answer the new value by selecting an entry by
        // code and refilling, while this method is still at work. Clearing it to false afterwards
        // is right because the method returns at the start if it was already set.
        m_updating = true;
        writeCode(type, codes.first());
        m_updating = false;
    }
    if (type == KVT80CodeBrigade)
        workRebuildForCurrentSubdivision(false);
    else if (type == KVT80CodeField)
        geoFill(1);
    else if (type == KVT80CodeCluster)
        geoFill(2);
}

void CFormSetCodes::slotBrigadeComboCurrentIndexChanged(int index)
{
    codeComboChosen(m_form->comboBoxBrigade, KVT80CodeBrigade, index);
}

void CFormSetCodes::slotWorkComboCurrentIndexChanged(int index)
{
    codeComboChosen(m_form->comboBoxWork, KVT80CodeWork, index);
}

void CFormSetCodes::slotFieldComboCurrentIndexChanged(int index)
{
    codeComboChosen(m_form->comboBoxField, KVT80CodeField, index);
}

void CFormSetCodes::slotClusterComboCurrentIndexChanged(int index)
{
    codeComboChosen(m_form->comboBoxCluster, KVT80CodeCluster, index);
}

void CFormSetCodes::slotWellComboCurrentIndexChanged(int index)
{
    codeComboChosen(m_form->comboBoxWell, KVT80CodeWell, index);
}

// Handles typing in a numeric editor, the opposite direction to codeComboChosen(). The partner
// combo is found through the property set in the constructor, and sender() is valid because the
// slot is called by a signal. Work and well codes have nothing below them, so they need no refill.
void CFormSetCodes::slotCodeSpinBoxValueChanged(int value)
{
    if (m_updating)
        return;
    auto *box = qobject_cast<QSpinBox *>(sender());
    auto *combo = box ? qobject_cast<QComboBox *>(box->property(kComboProperty).value<QObject *>()) : nullptr;
    if (!combo)
        return;
    selectByCode(combo, QString::number(value));
    if (box == m_form->spinBoxBrigade)
        workRebuildForCurrentSubdivision(false);
    else if (box == m_form->spinBoxField)
        geoFill(1);
    else if (box == m_form->spinBoxCluster)
        geoFill(2);
}

void CFormSetCodes::slotCodeLineEditTextChanged(const QString &text)
{
    if (m_updating)
        return;
    auto *edit = qobject_cast<QLineEdit *>(sender());
    auto *combo = edit ? qobject_cast<QComboBox *>(edit->property(kComboProperty).value<QObject *>()) : nullptr;
    if (!combo)
        return;
    // Trimmed as in getCode(), so the combo and the lists filled after it agree on the code: " 12"
    // selects the entry for "12".
    selectByCode(combo, text.trimmed());
    if (edit == m_form->lineEditField)
        geoFill(1);
    else if (edit == m_form->lineEditCluster)
        geoFill(2);
}

// ------------------------------------------------------------ the server's changes

void CFormSetCodes::slotConnectionSystemDeinitialized(QUuid connectionGuid)
{
    if (isOwnConnection(connectionGuid))
        reject();
}

// Closes as cancelled when the device being edited is removed; other devices don't matter.
void CFormSetCodes::slotConnectionDeletedDevice(QUuid connectionGuid, QUuid deviceGuid)
{
    if (isOwnConnection(connectionGuid) && deviceGuid == m_deviceGuid)
        reject();
}

// Rebuilds the tree only if the new subdivision lies in the branch of the device's own
// subdivision, the part the tree shows. The selected subdivision stays, so its brigades and works
// aren't reloaded.
void CFormSetCodes::slotConnectionAddedSubdivision(QUuid connectionGuid, QUuid subdivisionGuid, QUuid)
{
    if (!isOwnConnection(connectionGuid))
        return;
    CConnectedProject mirror(m_connectionGuid);
    COXTSystem *system = mirror.system();
    const COXTSubdivision *own =
        system && system->stuffHolder() ? system->stuffHolder()->findSubdivision(m_deviceSubdivisionGuid) : nullptr;
    if (own && own->findSubdivision(subdivisionGuid))
        rebuildSubdivisionTree(system, false);
}

// The removed subdivision isn't looked up; the tree is rebuilt whenever the device's own
// subdivision still exists. Reselecting is asked for because the brigade list covers the whole
// branch and may have lost entries along with the subdivision.
void CFormSetCodes::slotConnectionRemovedSubdivision(QUuid connectionGuid, QUuid)
{
    if (!isOwnConnection(connectionGuid))
        return;
    CConnectedProject mirror(m_connectionGuid);
    COXTSystem *system = mirror.system();
    if (system && system->stuffHolder() && system->stuffHolder()->findSubdivision(m_deviceSubdivisionGuid))
        rebuildSubdivisionTree(system, true);
}

// Reacts to a renamed subdivision and to a changed name or code of a brigade, work or geo object,
// refilling just the lists that show it.
void CFormSetCodes::slotConnectionChangedOXTObject(QUuid connectionGuid, QUuid oxtObjectGuid, uint baseClassId,
                                                   uint offset, QVariant additionalInfo, QVariant)
{
    if (!isOwnConnection(connectionGuid))
        return;
    // Filtering before the project is opened keeps unrelated property changes from opening it. The
    // offset is compared together with the class, as each class has its own property ids.
    const bool relevant =
        (baseClassId == COXTSubdivision::ClassID && offset == COXTSubdivision::NamePropertyId)
        || (baseClassId == COXTBrigade::ClassID
            && (offset == COXTBrigade::NamePropertyId || offset == COXTBrigade::CodePropertyId))
        || (baseClassId == COXTWork::ClassID && (offset == COXTWork::NamePropertyId || offset == COXTWork::CodePropertyId))
        || (baseClassId == COXTGeoObject::ClassID
            && (offset == COXTGeoObject::NamePropertyId || offset == COXTGeoObject::CodePropertyId));
    if (!relevant)
        return;
    CConnectedProject mirror(m_connectionGuid);
    COXTSystem *system = mirror.system();
    if (!system)
        return;
    switch (baseClassId) {
    case COXTSubdivision::ClassID: {
        const COXTSubdivision *own =
            system->stuffHolder() ? system->stuffHolder()->findSubdivision(m_deviceSubdivisionGuid) : nullptr;
        // The device's own subdivision is checked by id apart from those below it, because its
        // name is shown in the tree too.
        if (own && (oxtObjectGuid == m_deviceSubdivisionGuid || own->findSubdivision(oxtObjectGuid)))
            rebuildSubdivisionTree(system, false);
        break;
    }
    case COXTBrigade::ClassID:
    case COXTWork::ClassID: {
        // For brigades and works additionalInfo is read as the id of the subdivision that holds
        // them. A changed brigade may lead to other works, so both lists are refilled; a changed
        // work needs the work list alone.
        const QUuid subdivisionGuid = additionalInfo.value<QUuid>();
        if (withinCurrentTreeSubdivision(system, subdivisionGuid))
            workRebuildForCurrentSubdivision(baseClassId == COXTBrigade::ClassID);
        break;
    }
    case COXTGeoObject::ClassID: {
        const COXTGeoObjectsHolder *holder = system->geoObjectsHolder();
        if (!holder)
            break;
        // The change names just a geo object, so its kind is found by looking it up as a field, a
        // cluster and then a well. The kind gives the level to refill from, because a new code may
        // change what the editor's code resolves to and so the lists below it.
        if (holder->fields().contains(oxtObjectGuid))
            fillGeoCombos(holder, 0);
        else if (holder->findCluster(oxtObjectGuid))
            fillGeoCombos(holder, 1);
        else if (holder->findWell(oxtObjectGuid))
            fillGeoCombos(holder, 2);
        break;
    }
    default: break;
    }
}

void CFormSetCodes::slotConnectionAddedBrigade(QUuid connectionGuid, QUuid, QUuid subdivisionGuid)
{
    if (!isOwnConnection(connectionGuid))
        return;
    CConnectedProject mirror(m_connectionGuid);
    if (mirror.system() && withinCurrentTreeSubdivision(mirror.system(), subdivisionGuid))
        workRebuildForCurrentSubdivision(true);
}

// Removing takes the same path as adding, since the lists are refilled from the project rather
// than edited entry by entry. The same holds for works below.
void CFormSetCodes::slotConnectionRemovedBrigade(QUuid connectionGuid, QUuid brigadeGuid, QUuid subdivisionGuid,
                                                 QString)
{
    slotConnectionAddedBrigade(connectionGuid, brigadeGuid, subdivisionGuid);
}

void CFormSetCodes::slotConnectionAddedWork(QUuid connectionGuid, QUuid, QUuid subdivisionGuid)
{
    if (!isOwnConnection(connectionGuid))
        return;
    CConnectedProject mirror(m_connectionGuid);
    if (mirror.system() && withinCurrentTreeSubdivision(mirror.system(), subdivisionGuid))
        workRebuildForCurrentSubdivision(false);
}

void CFormSetCodes::slotConnectionRemovedWork(QUuid connectionGuid, QUuid workGuid, QUuid subdivisionGuid, QString)
{
    slotConnectionAddedWork(connectionGuid, workGuid, subdivisionGuid);
}

// Refills from the field level down, because a new field may be the one the entered code stands
// for, which changes the clusters and wells on offer.
void CFormSetCodes::slotConnectionAddedField(QUuid connectionGuid, QUuid)
{
    if (isOwnConnection(connectionGuid))
        geoFill(0);
}

void CFormSetCodes::slotConnectionRemovedField(QUuid connectionGuid, QUuid, QString)
{
    if (isOwnConnection(connectionGuid))
        geoFill(0);
}

// Starts at the cluster level, so the field combo isn't touched; the parent's id isn't needed
// because the candidates are worked out again from the codes.
void CFormSetCodes::slotConnectionAddedCluster(QUuid connectionGuid, QUuid, QUuid)
{
    if (isOwnConnection(connectionGuid))
        geoFill(1);
}

void CFormSetCodes::slotConnectionRemovedCluster(QUuid connectionGuid, QUuid, QString, QUuid)
{
    if (isOwnConnection(connectionGuid))
        geoFill(1);
}

void CFormSetCodes::slotConnectionAddedWell(QUuid connectionGuid, QUuid, QUuid)
{
    if (isOwnConnection(connectionGuid))
        geoFill(2);
}

void CFormSetCodes::slotConnectionRemovedWell(QUuid connectionGuid, QUuid, QString, QUuid, QUuid)
{
    if (isOwnConnection(connectionGuid))
        geoFill(2);
}

// The new codes are read again from the holder, not from the argument. They change the "-" entry
// at their own level and may change whether the entered code means absence, and with it the
// candidates below. Brigade and work codes have no absence entry and are ignored.
void CFormSetCodes::slotConnectionSettedCodesIndicatingAbsenceOfGeoObject(QUuid connectionGuid,
                                                                          EKVT80CodeType codeType, QStringList)
{
    if (!isOwnConnection(connectionGuid))
        return;
    if (codeType == KVT80CodeField)
        geoFill(0);
    else if (codeType == KVT80CodeCluster)
        geoFill(1);
    else if (codeType == KVT80CodeWell)
        geoFill(2);
}

} // namespace OXTGui
