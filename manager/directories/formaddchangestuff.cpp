/*
 * Builds a dialog whose rows depend on the mode handed to the constructor. The mode becomes a bit
 * mask, the mask decides which widgets are made, and the pointers of rows left out stay null,
 * which the getters and setters allow for. The constructor then fixes the height to the rows
 * present and, in the parent mode, loads the subdivision tree. On OK, accept() checks the typed
 * texts first and turns to the mirrored directory last, for a changed brigade or work code. Cancel
 * and the shutdown of the dialog's own connection both end in reject().
 */
#include "formaddchangestuff.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <functional>

#include "connectionholder.h"
#include "directories/directoryaccess.h"
#include "model/stuff.h"
#include "widgets/formbuilding.h"
#include "widgets/subdivisionitems.h"
#include "widgets/treecombobox.h"
#include "widgets/screenfit.h"

namespace OXTGui {

using OXTCore::COXTStuffHolder;
using OXTCore::COXTSubdivision;

namespace {

// The rows of the form, as bits of the mode's mask.
enum ERow { RowName = 1, RowCode = 2, RowNumber = 4, RowStandardTime = 8, RowParentSubdivision = 16,
            RowDescription = 32 };

// Each row has its own bit, so a mode's rows are combined with OR: a brigade gives 1 + 2 + 4 = 7,
// a work 1 + 2 + 8 = 11, a device 1 + 32 = 33. An unknown mode gives 0 and a form without rows.
int rowMask(int mode)
{
    switch (mode) {
    case CFormAddChangeStuff::ModeSubdivision: return RowName;
    case CFormAddChangeStuff::ModeBrigade: return RowName | RowCode | RowNumber;
    case CFormAddChangeStuff::ModeWork: return RowName | RowCode | RowStandardTime;
    case CFormAddChangeStuff::ModeParentSubdivision: return RowParentSubdivision;
    case CFormAddChangeStuff::ModeDevice: return RowName | RowDescription;
    default: return 0;
    }
}

QLineEdit *lineEdit(QWidget *parent, const char *name)
{
    return named(new QLineEdit(parent), name);
}

QLabel *label(QWidget *parent, const char *name, const QString &text)
{
    return named(new QLabel(text, parent), name);
}

// A null edit means the mode has no such row and reads as empty text, so callers need no check of
// their own.
QString trimmedText(const QLineEdit *edit)
{
    return edit ? edit->text().trimmed() : QString();
}


} // namespace

CFormAddChangeStuff::CFormAddChangeStuff(const QUuid &connectionGuid, const QUuid &subdivisionGuid, int mode,
                                         QWidget *parent, Qt::WindowFlags flags)
    : CDirectoryEntryDialog(parent, flags)
    , m_connectionGuid(connectionGuid)
    , m_subdivisionGuid(subdivisionGuid)
    , m_mode(mode)
{
    setObjectName(QStringLiteral("DialogAddChangeStuff"));
    resizeWithinScreen(this, QSize(300, 194));
    setMaximumHeight(194);
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frameMain"));
    m_frame->setFrameShape(QFrame::StyledPanel);
    m_frame->setFrameShadow(QFrame::Raised);
    m_rows = new QFormLayout(m_frame);
    m_rows->setObjectName(QStringLiteral("formLayout"));
    m_rows->setContentsMargins(0, 0, 0, 0);
    buildRows(mode);

    QHBoxLayout *buttons = buildButtons();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_frame);
    layout->addLayout(buttons);

    // Only the remaining rows count: the height is fixed to them.
    setMaximumHeight(QWIDGETSIZE_MAX);
    // The earlier limit of 194 has to be lifted before this, or it would still cap the height that
    // adjustSize() can give.
    adjustSize();
    const int height = sizeHint().height();
    resizeWithinScreen(this, QSize(300, height));
    // Minimum and maximum height are the same value, so the operator can change the width alone,
    // from 300 upwards.
    setMinimumSize(300, height);
    setMaximumSize(QWIDGETSIZE_MAX, height);

    static const char *const formNames[] = {"FormAddChangeSubdivision", "FormAddChangeBrigade", "FormAndChangeWork",
                                            "FormChangeParentSubdivision", "FormAndChangeWork"};
    // The mode indexes the array, so the names must stay in the order of EStuffFormMode, and the
    // range test keeps other values out. The base version is called by its qualified name because
    // the override would return m_formName, which is still empty here.
    m_formName = mode >= ModeSubdivision && mode <= ModeDevice ? QLatin1String(formNames[mode])
                                                               : CManagerSavedGeometryDialog::formName();
    // Has to follow buildRows(), which creates the model and the combo that the filling uses
    // without a null check.
    if (mode == ModeParentSubdivision)
        fillParentSubdivisions();

    connect(OXTClient::CClientConnectionHolder::instance(),
            &OXTClient::CClientConnectionHolder::signalConnectionSystemDeinitialized, this,
            &CFormAddChangeStuff::slotConnectionSystemDeinitialized);
}

// The order of the tests below is the order of the rows on the screen. A new row needs a bit, an
// entry in rowMask() and a block here.
void CFormAddChangeStuff::buildRows(int mode)
{
    const Qt::Alignment fieldAlignment = Qt::AlignLeft | Qt::AlignVCenter;

    const int mask = rowMask(mode);
    if (mask & RowName) {
        m_name = lineEdit(m_frame, "lineEditName");
        m_rows->addRow(label(m_frame, "labelName", QCoreApplication::translate("DialogAddChangeStuff", "Name:")), m_name);
    }
    if (mask & RowCode) {
        m_code = lineEdit(m_frame, "lineEditCode");
        m_rows->addRow(label(m_frame, "labelCode", QCoreApplication::translate("DialogAddChangeStuff", "Code:")), m_code);
    }
    if (mask & RowNumber) {
        m_number = lineEdit(m_frame, "lineEditNumber");
        m_rows->addRow(label(m_frame, "labelNumber", QCoreApplication::translate("DialogAddChangeStuff", "Number:")), m_number);
    }
    if (mask & RowStandardTime) {
        m_standardTime = new QSpinBox(m_frame);
        m_standardTime->setObjectName(QStringLiteral("spinBoxStandardTime"));
        // One minute up to a full day (24 * 60 = 1440). The spin box clamps what setStandardTime()
        // passes: 0 becomes 1 and 2000 becomes 1440.
        m_standardTime->setRange(1, 1440);
        // The same 60 that getStandardTime() returns outside the work mode.
        m_standardTime->setValue(60);
        m_rows->addRow(label(m_frame, "labelStandardTime", QCoreApplication::translate("DialogAddChangeStuff", "Standard time (min.):")), m_standardTime);
    }
    if (mask & RowParentSubdivision) {
        auto *holder = new QWidget(m_frame);
        holder->setObjectName(QStringLiteral("widgetSubdivision"));
        auto *holderLayout = new QVBoxLayout(holder);
        holderLayout->setObjectName(QStringLiteral("verticalLayoutSubdivision"));
        holderLayout->setContentsMargins(0, 0, 0, 0);
        m_subdivisionModel = new QStandardItemModel(this);
        m_subdivisionCombo = new CTreeComboBox(holder);
        m_subdivisionCombo->setObjectName(QStringLiteral("treeComboBoxSubdivision"));
        m_subdivisionCombo->setModel(m_subdivisionModel);
        m_subdivisionCombo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        holderLayout->addWidget(m_subdivisionCombo);
        // The caption is long for the narrow dialog: the choice goes below it
        // rather than being squeezed beside it.
        m_rows->setRowWrapPolicy(QFormLayout::WrapAllRows);
        m_rows->addRow(label(m_frame, "labelParentSubdivision", QCoreApplication::translate("DialogAddChangeStuff", "Parent Subdivision")), holder);
    }
    if (mask & RowDescription) {
        m_description = lineEdit(m_frame, "lineEditDescription");
        m_rows->addRow(label(m_frame, "labelDescription", QCoreApplication::translate("DialogAddChangeStuff", "Description")), m_description);
    }
    // An aligned field keeps its preferred width instead of filling the cell. The subdivision
    // holder is left out by its object name so that its combo can use the full width; renaming the
    // holder means changing the name here too.
    for (int row = 0; row < m_rows->rowCount(); ++row) {
        if (QLayoutItem *field = m_rows->itemAt(row, QFormLayout::FieldRole)) {
            if (field->widget() && field->widget()->objectName() != QLatin1String("widgetSubdivision"))
                field->setAlignment(fieldAlignment);
        }
    }
}

QHBoxLayout *CFormAddChangeStuff::buildButtons()
{
    auto *ok = new QPushButton(QCoreApplication::translate("DialogAddChangeStuff", "OK"), this);
    ok->setObjectName(QStringLiteral("pushButtonOK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QCoreApplication::translate("DialogAddChangeStuff", "Cancel"), this);
    cancel->setObjectName(QStringLiteral("pushButtonCancel"));
    // OK goes through the overridden accept() with its checks, while Cancel leaves without any.
    connect(ok, &QPushButton::clicked, this, &CFormAddChangeStuff::accept);
    connect(cancel, &QPushButton::clicked, this, &CFormAddChangeStuff::reject);
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    // The layout has no parent yet; the constructor's addLayout() takes ownership of it.
    return buttons;
}

QString CFormAddChangeStuff::formName() const
{
    return m_formName;
}

QString CFormAddChangeStuff::getName() const
{
    return trimmedText(m_name);
}

QString CFormAddChangeStuff::getCode() const
{
    return m_mode == ModeSubdivision ? QString() : trimmedText(m_code);
}

QString CFormAddChangeStuff::getNumber() const
{
    return m_mode == ModeBrigade ? trimmedText(m_number) : QString();
}

// The cast cannot wrap, as the spin box holds nothing below 1.
quint32 CFormAddChangeStuff::getStandardTime() const
{
    return m_mode == ModeWork && m_standardTime ? quint32(m_standardTime->value()) : 60u;
}

QString CFormAddChangeStuff::getDescription() const
{
    return trimmedText(m_description);
}

// With no combo, or no current item, the invalid index yields an empty variant and so a null id.
QUuid CFormAddChangeStuff::getParentSubdivision() const
{
    return m_subdivisionCombo ? m_subdivisionCombo->currentModelIndex().data(Qt::UserRole).toUuid() : QUuid();
}

void CFormAddChangeStuff::setName(const QString &name)
{
    if (!m_name)
        return;
    m_name->setText(name);
    // With the whole text selected, the first key typed replaces the old name.
    m_name->selectAll();
}

void CFormAddChangeStuff::setDescription(const QString &description)
{
    if (!m_description)
        return;
    m_description->setText(description);
    m_description->selectAll();
}

void CFormAddChangeStuff::setCode(const QString &code)
{
    if (m_mode == ModeSubdivision)
        return;
    // Kept apart from the edit so that accept() can tell whether the operator changed the code.
    m_startingCode = code;
    if (m_code)
        m_code->setText(code);
}

void CFormAddChangeStuff::setNumber(const QString &number)
{
    if (m_mode == ModeBrigade && m_number)
        m_number->setText(number);
}

void CFormAddChangeStuff::setStandardTime(int minutes)
{
    if (m_mode == ModeWork && m_standardTime)
        m_standardTime->setValue(minutes);
}

// Takes EField values; numbers without a case are ignored. The combo has no typed text to select,
// so it just receives the focus.
void CFormAddChangeStuff::focusField(int field)
{
    switch (field) {
    case FieldName: selectAndFocus(m_name); break;
    case FieldCode: selectAndFocus(m_code); break;
    case FieldNumber: selectAndFocus(m_number); break;
    case FieldStandardTime: selectAndFocus(m_standardTime); break;
    case FieldParentSubdivision:
        if (m_subdivisionCombo)
            m_subdivisionCombo->setFocus();
        break;
    default: break;
    }
}

void CFormAddChangeStuff::fillParentSubdivisions()
{
    m_subdivisionModel->clear();
    {
        // The holder is used only inside this block, while the reader that supplied it exists; the
        // items made from it stay in the model afterwards.
        CDirectoryReader reader(m_connectionGuid);
        // Leaving out the edited subdivision with all it holds.
        if (const COXTStuffHolder *holder = reader.stuffHolder())
            appendSubdivisionItemTrees(
                m_subdivisionModel->invisibleRootItem(), holder->subdivisions(), Qt::UserRole,
                [](QStandardItem *item) { item->setEditable(false); }, m_subdivisionGuid);
    }
    // Moving a subdivision also offers the top level, as an item with a null id. When a brigade or
    // a work is copied or moved the id is null and this choice is not offered.
    if (!m_subdivisionGuid.isNull()) {
        auto *topLevel = new QStandardItem(QString());
        topLevel->setData(QVariant::fromValue(QUuid()), Qt::UserRole);
        topLevel->setEditable(false);
        m_subdivisionModel->appendRow(topLevel);
    }
    // Comes after the top-level item is appended, so that it is sorted with the rest, and before
    // the first row is preselected.
    m_subdivisionModel->sort(0, Qt::AscendingOrder);
    if (m_subdivisionModel->rowCount() > 0)
        m_subdivisionCombo->setCurrentModelIndex(m_subdivisionModel->index(0, 0));
    // The open list shows every level in full, however narrow the combo.
    QTreeView *view = m_subdivisionCombo->treeView();
    const QFontMetrics metrics(view->font());
    int widest = 0;
    // A std::function, since the lambda has to call itself by name. It walks the tree depth first
    // and keeps the largest width in `widest`.
    std::function<void(const QStandardItem *, int)> measure = [&](const QStandardItem *parent, int depth) {
        for (int row = 0; row < parent->rowCount(); ++row) {
            const QStandardItem *item = parent->child(row);
            // Top items already stand one indentation in, hence depth + 1. With an indentation of
            // 20, a text 100 wide on the second level (depth 1) needs 100 + 2 * 20 = 140.
            widest = qMax(widest, metrics.horizontalAdvance(item->text()) + (depth + 1) * view->indentation());
            measure(item, depth + 1);
        }
    };
    measure(m_subdivisionModel->invisibleRootItem(), 0);
    // Two average characters of slack and the frame on both sides are added to the widest row.
    view->setMinimumWidth(widest + 2 * metrics.averageCharWidth() + view->frameWidth() * 2);
}

// `readable` turns true only once both the subdivision and its top subdivision are found, so an id
// the directory doesn't know counts as unreadable too. Callers must look at it before trusting a
// false result.
bool CFormAddChangeStuff::isCodeTaken(const QString &code, bool &readable) const
{
    readable = false;
    CDirectoryReader reader(m_connectionGuid, false);
    const COXTStuffHolder *holder = reader.stuffHolder();
    const COXTSubdivision *subdivision = holder ? holder->findSubdivision(m_subdivisionGuid) : nullptr;
    const COXTSubdivision *top = holder ? holder->findTopSubdivision(m_subdivisionGuid) : nullptr;
    if (!subdivision || !top)
        return false;
    readable = true;
    bool found = false;
    QUuid holding;
    QUuid object;
    // The scope differs by kind: a brigade code is looked up from the top subdivision, a work code
    // in the subdivision itself. Only `found` is used; the ids are there because the calls require
    // them.
    if (m_mode == ModeBrigade)
        top->brigadeNameByCode(code, found, holding, object);
    else
        subdivision->ownWorkNameByCode(code, found, object);
    return found;
}

// The first failed check ends the attempt with its message and the field concerned. The base
// accept() is reached only when all checks that apply to the mode have passed.
void CFormAddChangeStuff::accept()
{
    const bool named = m_mode == ModeSubdivision || m_mode == ModeBrigade || m_mode == ModeWork;
    if (named && getName().isEmpty())
        return refuse(QObject::tr("Not specified name.", "DirectoriesConstants"), m_name);
    const bool coded = m_mode == ModeBrigade || m_mode == ModeWork;
    if (coded && getCode().isEmpty())
        return refuse(QObject::tr("Not specified code.", "DirectoriesConstants"), m_code);
    if (m_mode == ModeBrigade && getNumber().isEmpty())
        return refuse(QObject::tr("Not specified number.", "DirectoriesConstants"), m_number);
    // With a starting code of 12, leaving 12 skips the lookup and typing 13 runs it. If setCode()
    // was never called the starting code is empty, so any code typed is looked up.
    if (coded && getCode() != m_startingCode) {
        bool readable = false;
        const bool taken = isCodeTaken(getCode(), readable);
        // Without the mirror nothing can be checked; the operator may cancel.
        if (!readable)
            return;
        if (taken) {
            const QString text = m_mode == ModeBrigade ? QObject::tr("Brigade with code '%1' already exist.", "DirectoriesConstants")
                                                       : QObject::tr("Work with code '%1' already exist.", "DirectoriesConstants");
            return refuse(text.arg(getCode()), m_code);
        }
    }
    CManagerSavedGeometryDialog::accept();
}

void CFormAddChangeStuff::slotConnectionSystemDeinitialized(const QUuid &connectionGuid)
{
    // The signal carries the id of the connection that went down; other connections leave the
    // dialog open. For the opener the result is the same as Cancel.
    if (connectionGuid == m_connectionGuid)
        reject();
}

} // namespace OXTGui
