/*
 * Lets the user edit five codes of a map and hands the map back once OK is pressed. The
 * constructor builds the form, adds the subdivision tree and copies the codes into the fields.
 * Project data is read in short spells under a lock: once for the subdivisions, then again each
 * time the brigade list is filled. Picking a subdivision refills the brigades, and both the first
 * fill and the refills take their preselection from the same map. The map changes only in
 * accept(), so Cancel leaves it as it was passed in.
 */
#include "managerchangecodes.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "clientconnection.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "model/presentobjects.h"
#include "model/stuff.h"
#include "model/system.h"
#include "widgets/subdivisionitems.h"
#include "widgets/treecombobox.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTCore::COXTSubdivision;
using OXTCore::EKVT80CodeType;

namespace {

// Both roles have the same number but live in different models: this one in the subdivision tree,
// kCodeRole in the brigade combo box.
constexpr int kGuidRole = Qt::UserRole;
// Must stay Qt::UserRole, because QComboBox::addItem() stores its user data under that role and
// the brigade codes are put there that way.
constexpr int kCodeRole = Qt::UserRole;

// Looks the text up at run time in the context "ManagerChangeCodes". Since it gets a variable, the
// translation tools cannot collect the text here; callers therefore wrap each literal in
// QT_TRANSLATE_NOOP with the same context.
QString formText(const char *text)
{
    return QCoreApplication::translate("ManagerChangeCodes", text);
}

QLabel *newLabel(const char *name, const char *text, QWidget *parent)
{
    auto *label = new QLabel(formText(text), parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QLineEdit *newLineEdit(const char *name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

// The connection's project under its read lock, for one reading.
class CStuffReader
{
public:
    // Leaves stuff() null when there is no connection, it is not connected, or the storage has no
    // system yet. Once the lock is taken it is held for the reader's whole life, even if stuff()
    // stays null.
    explicit CStuffReader(const QUuid &connectionGuid)
    {
        CClientConnection *connection = OXTClient::CClientConnectionHolder::instance()->getConnection(connectionGuid);
        if (!connection || connection->state() != CClientConnection::Connected)
            return;
        m_mirror.reset(new OXTClient::CMirrorLocker(connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read));
        if (m_mirror->storage() && m_mirror->storage()->system())
            m_stuff = m_mirror->storage()->system()->stuffHolder();
    }

    // Check for null before use. The pointer, and whatever is reached through it, is meant for use
    // only while this reader lives, since its destructor gives up the lock.
    const OXTCore::COXTStuffHolder *stuff() const { return m_stuff; }

private:
    QScopedPointer<OXTClient::CMirrorLocker> m_mirror;
    const OXTCore::COXTStuffHolder *m_stuff = nullptr;
};

// Name and code held by value, so that the list can be used after the read lock is gone.
struct SBrigadeEntry
{
    QString name;
    QString code;
};

// Walks the tree depth first: a subdivision's own brigades come before those of its children. It
// appends to the list without clearing it, so several trees can be gathered by repeated calls.
void collectBrigades(const COXTSubdivision *subdivision, QList<SBrigadeEntry> &entries)
{
    if (!subdivision)
        return;
    for (const OXTCore::COXTBrigade *brigade : OXTCore::presentObjects(subdivision->brigades())) {
        if (brigade)
            entries.append({brigade->name(), brigade->code()});
    }
    for (const COXTSubdivision *child : OXTCore::presentObjects(subdivision->subdivisions()))
        collectBrigades(child, entries);
}

} // namespace

void SManagerChangeCodesUi::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("ManagerChangeCodes"));
    dialog->resize(266, 194);
    dialog->setMaximumHeight(194);
    dialog->setWindowTitle(QString());
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(11, 11, 11, 11);
    frameMain = new QFrame(dialog);
    frameMain->setObjectName(QStringLiteral("frameMain"));
    frameMain->setFrameShape(QFrame::StyledPanel);
    frameMain->setFrameShadow(QFrame::Raised);
    formLayout = new QFormLayout(frameMain);
    formLayout->setObjectName(QStringLiteral("formLayout"));
    formLayout->setSpacing(6);
    formLayout->setContentsMargins(0, 0, 0, 0);

    labelSubdivision = newLabel("labelSubdivision", QT_TRANSLATE_NOOP("ManagerChangeCodes", "Subdivision"), frameMain);
    // Stays empty here; the constructor puts the subdivision tree combo box into it, as that
    // widget is not part of this form.
    horizontalLayoutSubdivision = new QHBoxLayout;
    horizontalLayoutSubdivision->setObjectName(QStringLiteral("horizontalLayoutSubdivision"));
    horizontalLayoutSubdivision->setSpacing(6);
    formLayout->setWidget(0, QFormLayout::LabelRole, labelSubdivision);
    formLayout->setLayout(0, QFormLayout::FieldRole, horizontalLayoutSubdivision);
    labelBrigade = newLabel("labelBrigade", QT_TRANSLATE_NOOP("ManagerChangeCodes", "Brigade"), frameMain);
    comboBoxBrigade = new QComboBox(frameMain);
    comboBoxBrigade->setObjectName(QStringLiteral("comboBoxBrigade"));
    comboBoxBrigade->setEditable(true);
    // A typed code is a code, not a new entry of the list.
    comboBoxBrigade->setInsertPolicy(QComboBox::NoInsert);
    formLayout->setWidget(1, QFormLayout::LabelRole, labelBrigade);
    formLayout->setWidget(1, QFormLayout::FieldRole, comboBoxBrigade);
    labelWork = newLabel("labelWork", QT_TRANSLATE_NOOP("ManagerChangeCodes", "Work"), frameMain);
    lineEditWork = newLineEdit("lineEditWork", frameMain);
    formLayout->setWidget(2, QFormLayout::LabelRole, labelWork);
    formLayout->setWidget(2, QFormLayout::FieldRole, lineEditWork);
    labelField = newLabel("labelField", QT_TRANSLATE_NOOP("ManagerChangeCodes", "Field"), frameMain);
    lineEditField = newLineEdit("lineEditField", frameMain);
    formLayout->setWidget(3, QFormLayout::LabelRole, labelField);
    formLayout->setWidget(3, QFormLayout::FieldRole, lineEditField);
    labelCluster = newLabel("labelCluster", QT_TRANSLATE_NOOP("ManagerChangeCodes", "Cluster"), frameMain);
    lineEditCluster = newLineEdit("lineEditCluster", frameMain);
    formLayout->setWidget(4, QFormLayout::LabelRole, labelCluster);
    formLayout->setWidget(4, QFormLayout::FieldRole, lineEditCluster);
    labelWell = newLabel("labelWell", QT_TRANSLATE_NOOP("ManagerChangeCodes", "Well"), frameMain);
    lineEditWell = newLineEdit("lineEditWell", frameMain);
    formLayout->setWidget(6, QFormLayout::LabelRole, labelWell);
    formLayout->setWidget(6, QFormLayout::FieldRole, lineEditWell);
    verticalLayout->addWidget(frameMain);

    horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(6);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pushButtonOK = new QPushButton(formText(QT_TRANSLATE_NOOP("ManagerChangeCodes", "OK")), dialog);
    pushButtonOK->setObjectName(QStringLiteral("pushButtonOK"));
    pushButtonCancel = new QPushButton(formText(QT_TRANSLATE_NOOP("ManagerChangeCodes", "Cancel")), dialog);
    pushButtonCancel->setObjectName(QStringLiteral("pushButtonCancel"));
    horizontalLayout->addWidget(pushButtonOK);
    horizontalLayout->addWidget(pushButtonCancel);
    verticalLayout->addLayout(horizontalLayout);
    // accept() is virtual, so the click reaches CManagerChangeCodes::accept(), which stores the
    // codes before the dialog closes.
    QObject::connect(pushButtonOK, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(pushButtonCancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

CManagerChangeCodes::CManagerChangeCodes(const OXTCore::TMapKVT80CodeTypeString &codes, const QUuid &connectionGuid,
                                         QWidget *parent, Qt::WindowFlags flags)
    : CManagerSavedGeometryDialog(parent, flags)
    , ui(new SManagerChangeCodesUi)
    , m_codes(codes)
    , m_connectionGuid(connectionGuid)
{
    ui->setupUi(this);
    m_subdivisionCombo = new CTreeComboBox(this);
    m_subdivisionCombo->setObjectName(QStringLiteral("comboBoxSubdivision"));
    m_subdivisionModel = new QStandardItemModel(this);
    m_subdivisionCombo->setModel(m_subdivisionModel);
    m_subdivisionCombo->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Maximum);
    ui->horizontalLayoutSubdivision->insertWidget(0, m_subdivisionCombo);

    // Filled before the connect below, so selecting the first row does not run the slot; the fill
    // loads the brigades itself.
    fillSubdivisionCombo();
    connect(m_subdivisionCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CManagerChangeCodes::slotSubdivisionComboCurrentIndexChanged);

    // A code missing from the map gives an empty field, and only an empty field shows the
    // placeholder set below.
    ui->lineEditWork->setText(m_codes.value(OXTCore::KVT80CodeWork));
    ui->lineEditField->setText(m_codes.value(OXTCore::KVT80CodeField));
    ui->lineEditCluster->setText(m_codes.value(OXTCore::KVT80CodeCluster));
    ui->lineEditWell->setText(m_codes.value(OXTCore::KVT80CodeWell));
    const QString unchanged = QObject::tr("Without changes", "ManagerChangeCodes");
    for (QLineEdit *edit : {ui->lineEditWork, ui->lineEditField, ui->lineEditCluster, ui->lineEditWell})
        edit->setPlaceholderText(unchanged);
}

CManagerChangeCodes::~CManagerChangeCodes()
{
    // Frees just the struct of pointers; the widgets are children of the dialog and go with it.
    delete ui;
}

// Loads the subdivision tree, puts a row for all subdivisions on top, selects it and fills the
// brigades to match.
void CManagerChangeCodes::fillSubdivisionCombo()
{
    {
        // The inner block ends the lock before the sorting and before fillBrigadeCombo() opens a
        // reader of its own.
        CStuffReader reader(m_connectionGuid);
        if (!reader.stuff())
            return;
        appendSubdivisionItemTrees(m_subdivisionModel->invisibleRootItem(), reader.stuff()->subdivisions(), kGuidRole);
    }
    // Sorting has to come before the insertion below; otherwise the "All" row would be sorted in
    // among the names instead of staying at row 0.
    m_subdivisionModel->sort(0, Qt::AscendingOrder);
    auto *all = new QStandardItem(QStringLiteral("- ") + QObject::tr("All", "FormArchive") + QStringLiteral(" -"));
    // The null id stands for all subdivisions, the same value the slot passes when no row is
    // current.
    all->setData(QVariant::fromValue(QUuid()), kGuidRole);
    m_subdivisionModel->insertRow(0, all);
    m_subdivisionCombo->setCurrentModelIndex(all->index());
    fillBrigadeCombo(QUuid());
}

// Rebuilds the brigade list for one subdivision and everything below it. An id that matches no
// subdivision lists the brigades of the whole project. The preselection starts again from the code
// in m_codes on each call.
void CManagerChangeCodes::fillBrigadeCombo(const QUuid &subdivisionGuid)
{
    ui->comboBoxBrigade->clear();
    QList<SBrigadeEntry> entries;
    {
        // Entries are copied out under the lock; the combo box is filled after its release, so
        // widget signals do not run while it is held.
        CStuffReader reader(m_connectionGuid);
        if (!reader.stuff())
            return;
        if (const COXTSubdivision *chosen = reader.stuff()->findSubdivision(subdivisionGuid)) {
            collectBrigades(chosen, entries);
        } else {
            for (const COXTSubdivision *subdivision : OXTCore::presentObjects(reader.stuff()->subdivisions()))
                collectBrigades(subdivision, entries);
        }
    }
    for (const SBrigadeEntry &entry : entries)
        ui->comboBoxBrigade->addItem(entry.name, entry.code);
    const QString code = m_codes.value(OXTCore::KVT80CodeBrigade);
    // Searches by code, not by name, and takes the first match if several brigades share a code.
    const int found = ui->comboBoxBrigade->findData(code, kCodeRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (found >= 0)
        ui->comboBoxBrigade->setCurrentIndex(found);
    else
        ui->comboBoxBrigade->setEditText(code);
}

// The row number is not used: in a tree it does not tell which parent the row belongs to, so the
// model index is asked for instead.
void CManagerChangeCodes::slotSubdivisionComboCurrentIndexChanged(int)
{
    const QModelIndex current = m_subdivisionCombo->currentModelIndex();
    fillBrigadeCombo(current.isValid() ? current.data(kGuidRole).toUuid() : QUuid());
}

// Writes all five codes into the map, empty ones included and the text just as typed, then closes
// the dialog.
void CManagerChangeCodes::accept()
{
    QComboBox *brigades = ui->comboBoxBrigade;
    const int current = brigades->currentIndex();
    const QString editText = brigades->currentText();
    // A chosen entry gives its code, even an empty one (never its name);
    // anything typed gives what was typed.
    QString brigadeCode = editText;
    // Typing does not move the current index, so the text is compared too. With "Crew 3" (code
    // "12") current, the untouched text gives "12", while typing "15" over it gives "15". The
    // index is -1 when nothing is selected.
    if (current >= 0 && editText == brigades->itemText(current))
        brigadeCode = brigades->itemData(current, kCodeRole).toString();
    m_codes.insert(OXTCore::KVT80CodeBrigade, brigadeCode);
    m_codes.insert(OXTCore::KVT80CodeWork, ui->lineEditWork->text());
    m_codes.insert(OXTCore::KVT80CodeField, ui->lineEditField->text());
    m_codes.insert(OXTCore::KVT80CodeCluster, ui->lineEditCluster->text());
    m_codes.insert(OXTCore::KVT80CodeWell, ui->lineEditWell->text());
    // Comes last, so the map is complete by the time exec() returns to the opener.
    QDialog::accept();
}

} // namespace OXTGui
