/*
 * Provides two modal forms: one edits a single longitude and latitude pair, the other a geo object
 * with its name, code and list of points. The second opens the first to add or change a point and
 * keeps the points in an item model, which getCoordinates reads back. Callers fill the form
 * through its setters, run it and read the getters after acceptance. accept checks the name and
 * code first, comparing a changed code with the connection's mirror. Both forms reject themselves
 * when the system of their connection is deinitialized.
 */
#include "formaddchangegeoobject.h"

#include <QAction>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include "connectionholder.h"
#include "directories/directoryaccess.h"
#include "model/geoobjectsholder.h"
#include "state/shownnumber.h"
#include "widgets/formbuilding.h"
#include "widgets/screenfit.h"

namespace OXTGui {

namespace {

// The source text is the lookup key of the translation, together with the context. Changing a
// single letter of either loses the translated text.
QString geoText(const char *context, const char *text)
{
    return QCoreApplication::translate(context, text);
}

QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    return named(new QPushButton(text, parent), name);
}

QLabel *label(QWidget *parent, const char *name, const QString &text)
{
    return named(new QLabel(text, parent), name);
}

// The range is symmetric, so a limit of 180 allows -180 to 180. The spin box also clamps and
// rounds what is set from code: 181 becomes 180, and digits past the sixth decimal are dropped by
// rounding.
QDoubleSpinBox *degreeSpinBox(QWidget *parent, const char *name, double limit)
{
    auto *spin = named(new QDoubleSpinBox(parent), name);
    spin->setDecimals(6);
    spin->setRange(-limit, limit);
    spin->setSingleStep(0.01);
    spin->setSuffix(QStringLiteral("°"));
    return spin;
}

// The text is for display; the double under Qt::UserRole is the value that getCoordinates and
// changeCoordinate read back.
QStandardItem *coordinateItem(double value)
{
    auto *item = new QStandardItem(coordinateText(value));
    item->setData(value, Qt::UserRole);
    // Without this a double click could start editing the text in place, which would leave the
    // stored double unchanged.
    item->setEditable(false);
    return item;
}

// Text and stored value must change together, or the table would show one coordinate while
// getCoordinates returns another.
void setCoordinateItem(QStandardItem *item, double value)
{
    item->setText(coordinateText(value));
    item->setData(value, Qt::UserRole);
}

} // namespace

QString coordinateText(double value)
{
    return shownNumber(value, 'g', 6) + QStringLiteral("°");
}

// ---------------------------------------------------------------------------

CFormAddChangeCoordinate::CFormAddChangeCoordinate(const QUuid &connectionGuid, QWidget *parent,
                                                   Qt::WindowFlags flags)
    : CDirectoryEntryDialog(parent, flags)
    , m_connectionGuid(connectionGuid)
{
    const char *context = "DialogAddChangeCoordinate";
    setObjectName(QStringLiteral("DialogAddChangeCoordinate"));
    auto *rows = new QFormLayout;
    rows->setObjectName(QStringLiteral("formLayoutRows"));
    m_longitude = degreeSpinBox(this, "doubleSpinBoxLongtitude", 180.0);
    // Latitude stops at 85 degrees on both sides, so 85.5 set from code becomes 85.
    m_latitude = degreeSpinBox(this, "doubleSpinBoxLatitude", 85.0);
    rows->addRow(label(this, "labelLongtitude", geoText(context, "Longtitude:")), m_longitude);
    rows->addRow(label(this, "labelLatitude", geoText(context, "Latitude:")), m_latitude);
    auto *ok = button(this, "pushButtonOK", geoText(context, "OK"));
    // Enter confirms the pair.
    ok->setDefault(true);
    auto *cancel = button(this, "pushButtonCancel", geoText(context, "Cancel"));
    connect(ok, &QPushButton::clicked, this, &CFormAddChangeCoordinate::accept);
    connect(cancel, &QPushButton::clicked, this, &CFormAddChangeCoordinate::reject);
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayoutButtons"));
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(rows);
    layout->addLayout(buttons);
    resizeWithinScreen(this, QSize(300, 100));
    // With the maximum height set below, the height is fixed at 100 and only the width can be
    // changed.
    setMinimumSize(235, 100);
    setMaximumHeight(100);

    // The signal is emitted by the holder shared by the connections, so the slot has to compare
    // the GUID.
    connect(OXTClient::CClientConnectionHolder::instance(),
            &OXTClient::CClientConnectionHolder::signalConnectionSystemDeinitialized, this,
            &CFormAddChangeCoordinate::slotConnectionSystemDeinitialized);
}

double CFormAddChangeCoordinate::longitude() const { return m_longitude->value(); }
double CFormAddChangeCoordinate::latitude() const { return m_latitude->value(); }
// Passes through the spin box, so longitude() may return a clamped or rounded value instead of the
// one given here.
void CFormAddChangeCoordinate::setLongitude(double value) { m_longitude->setValue(value); }
void CFormAddChangeCoordinate::setLatitude(double value) { m_latitude->setValue(value); }

QString CFormAddChangeCoordinate::formName() const
{
    return QStringLiteral("FormAddChangeCoordinate");
}

void CFormAddChangeCoordinate::focusField(int field)
{
    // A field number of neither kind gives a null pointer, which selectAndFocus ignores.
    selectAndFocus(field == FieldLatitude ? m_latitude : field == FieldLongitude ? m_longitude : nullptr);
}

// Rejecting ends a running exec() with a result other than Accepted, so the geo object form leaves
// its points as they are.
void CFormAddChangeCoordinate::slotConnectionSystemDeinitialized(const QUuid &connectionGuid)
{
    if (connectionGuid == m_connectionGuid)
        reject();
}

// ---------------------------------------------------------------------------

CFormAddChangeGeoObject::CFormAddChangeGeoObject(const QUuid &connectionGuid, int kind, QWidget *parent,
                                                 Qt::WindowFlags flags)
    : CDirectoryEntryDialog(parent, flags)
    , m_connectionGuid(connectionGuid)
    , m_kind(kind)
{
    const char *context = "DialogAddChangeGeoObject";
    setObjectName(QStringLiteral("DialogAddChangeGeoObject"));

    // The order of the build steps matters. buildCoordinatesTable creates the add, change and
    // remove buttons that buildButtons then adjusts, and the actions from buildCoordinatesMenu
    // must exist before they are connected below.
    QFormLayout *rows = buildNameRows();

    QPushButton *add = nullptr;
    QHBoxLayout *table = buildCoordinatesTable(add);

    QHBoxLayout *buttons = buildButtons(add);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(rows);
    layout->addWidget(label(this, "labelCoordinates", geoText(context, "Geographic coordinates:")));
    // The stretch factor gives spare height to the table and not to the text rows or the buttons.
    layout->addLayout(table, 1);
    layout->addLayout(buttons);

    buildCoordinatesMenu();

    // The menu actions and the side buttons lead to the same three slots, so a change to a slot
    // affects both ways in.
    connect(m_addAction, &QAction::triggered, this, &CFormAddChangeGeoObject::slotAddCoordinate);
    connect(m_changeAction, &QAction::triggered, this, &CFormAddChangeGeoObject::slotChangeCoordinate);
    connect(m_removeAction, &QAction::triggered, this, &CFormAddChangeGeoObject::slotRemoveCoordinate);
    connect(add, &QPushButton::clicked, this, &CFormAddChangeGeoObject::slotAddCoordinate);
    connect(m_change, &QPushButton::clicked, this, &CFormAddChangeGeoObject::slotChangeCoordinate);
    connect(m_remove, &QPushButton::clicked, this, &CFormAddChangeGeoObject::slotRemoveCoordinate);
    connect(m_view, &QTreeView::customContextMenuRequested, this,
            &CFormAddChangeGeoObject::slotCoordinateTreeViewContextMenuRequested);
    connect(m_view, &QTreeView::doubleClicked, this, &CFormAddChangeGeoObject::slotCoordinateTreeViewDoubleClicked);
    // The selection model comes into being with setModel in buildCoordinatesTable. Setting another
    // model on the view later would bring a new selection model and leave this connection behind.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CFormAddChangeGeoObject::slotCoordinateTreeViewSelectionChanged);
    // Nothing is selected yet and no selection signal has been sent, so the starting state is set
    // by hand.
    m_change->setEnabled(false);
    m_remove->setEnabled(false);

    // Indexed by kind, which requires KindField, KindCluster and KindWell to be 0, 1 and 2. A kind
    // outside that range takes the base class's form name.
    static const char *const formNames[] = {"FormAddChangeField", "FormAddChangeCluster", "FormAndChangeWell"};
    m_formName = kind >= KindField && kind <= KindWell ? QLatin1String(formNames[kind])
                                                       : CManagerSavedGeometryDialog::formName();
    resizeWithinScreen(this, QSize(500, 300));
    setMinimumSize(400, 250);
    setMaximumHeight(315);

    connect(OXTClient::CClientConnectionHolder::instance(),
            &OXTClient::CClientConnectionHolder::signalConnectionSystemDeinitialized, this,
            &CFormAddChangeGeoObject::slotConnectionSystemDeinitialized);
}

QFormLayout *CFormAddChangeGeoObject::buildNameRows()
{
    const char *context = "DialogAddChangeGeoObject";
    auto *rows = new QFormLayout;
    rows->setObjectName(QStringLiteral("formLayoutRows"));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("lineEditName"));
    m_code = new QLineEdit(this);
    m_code->setObjectName(QStringLiteral("lineEditCode"));
    // The limit applies to text set from code as well as to typed text, so getCode returns at most
    // 8 characters.
    m_code->setMaxLength(8);
    rows->addRow(label(this, "labelName", geoText(context, "Name:")), m_name);
    rows->addRow(label(this, "labelCode", geoText(context, "Code:")), m_code);
    return rows;
}

// Hands the add button back through the reference because the constructor and buildButtons still
// need it. The change and remove buttons are members, since the selection slot switches them
// later.
QHBoxLayout *CFormAddChangeGeoObject::buildCoordinatesTable(QPushButton *&add)
{
    const char *context = "DialogAddChangeGeoObject";
    // Column 0 holds the longitude and column 1 the latitude. getCoordinates, changeCoordinate and
    // the column test for the focus rely on this order.
    m_model = new QStandardItemModel(0, 2, this);
    m_model->setHorizontalHeaderItem(0, new QStandardItem(geoText("FormAddChangeGeoObject", "Longtitude")));
    m_model->setHorizontalHeaderItem(1, new QStandardItem(geoText("FormAddChangeGeoObject", "Latitude")));
    m_view = new QTreeView(this);
    m_view->setObjectName(QStringLiteral("treeViewCoordinates"));
    m_view->setModel(m_model);
    // A click in either column selects the pair, so selectedRow may take the row from any selected
    // index.
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setRootIsDecorated(false);
    // Makes the view emit customContextMenuRequested, which the constructor connects to the menu
    // slot.
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);

    add = button(this, "pushButtonAddGeoCoordinates", geoText(context, "Add geographic coordinates..."));
    m_change = button(this, "pushButtonChangeGeoCoordinates", geoText(context, "Change geographic coordinates..."));
    m_remove = button(this, "pushButtonRemoveGeoCoordinates", geoText(context, "Remove geographic coordinates"));
    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto *side = new QVBoxLayout;
    side->setObjectName(QStringLiteral("verticalLayoutButtons"));
    side->addWidget(add);
    side->addWidget(m_change);
    side->addWidget(line);
    side->addWidget(m_remove);
    side->addStretch();
    auto *table = new QHBoxLayout;
    table->setObjectName(QStringLiteral("horizontalLayoutCoordinates"));
    table->addWidget(m_view, 1);
    table->addLayout(side);
    return table;
}

// Must run after buildCoordinatesTable, because it dereferences the add, change and remove
// buttons.
QHBoxLayout *CFormAddChangeGeoObject::buildButtons(QPushButton *add)
{
    const char *context = "DialogAddChangeGeoObject";
    auto *ok = button(this, "pushButtonOK", geoText(context, "OK"));
    ok->setDefault(true);
    ok->setAutoDefault(true);
    auto *cancel = button(this, "pushButtonCancel", geoText(context, "Cancel"));
    // Buttons in a dialog are auto-default from the start, so one with the focus would take Enter
    // in place of OK. Turning that off keeps Enter on OK.
    for (QPushButton *push : {add, m_change, m_remove, cancel})
        push->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &CFormAddChangeGeoObject::accept);
    connect(cancel, &QPushButton::clicked, this, &CFormAddChangeGeoObject::reject);
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayoutButtons"));
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    return buttons;
}

void CFormAddChangeGeoObject::buildCoordinatesMenu()
{
    m_addAction = new QAction(QCoreApplication::translate("Actions", "Add geographic coordinates..."), this);
    m_changeAction = new QAction(QCoreApplication::translate("Actions", "Change geographic coordinates..."), this);
    m_removeAction = new QAction(QCoreApplication::translate("Actions", "Remove geographic coordinates"), this);
    m_menu = new QMenu(this);
    m_menu->addAction(m_addAction);
    m_menu->addAction(m_changeAction);
    m_menu->addSeparator();
    m_menu->addAction(m_removeAction);
}

QString CFormAddChangeGeoObject::formName() const
{
    return m_formName;
}

void CFormAddChangeGeoObject::setName(const QString &name)
{
    m_name->setText(name);
}

// Remembers the code the object came with, so that accept can skip the duplicate check while it is
// unchanged. Otherwise an existing object would be refused because of its own code in the mirror.
void CFormAddChangeGeoObject::setCode(const QString &code)
{
    m_startingCode = code;
    m_code->setText(code);
}

// Takes x as longitude and y as latitude. The points are added after the rows already in the
// table.
void CFormAddChangeGeoObject::setCoordinates(const QList<QPointF> &points)
{
    for (const QPointF &point : points)
        appendCoordinate(point.x(), point.y());
}

QString CFormAddChangeGeoObject::getName() const
{
    return m_name->text().trimmed();
}

QString CFormAddChangeGeoObject::getCode() const
{
    return m_code->text().trimmed();
}

// Returns the points in row order, x being the longitude, from the stored doubles and not from the
// displayed text. An empty table gives an empty list.
QList<QPointF> CFormAddChangeGeoObject::getCoordinates() const
{
    QList<QPointF> points;
    for (int row = 0; row < m_model->rowCount(); ++row)
        points.append(QPointF(m_model->item(row, 0)->data(Qt::UserRole).toDouble(),
                              m_model->item(row, 1)->data(Qt::UserRole).toDouble()));
    return points;
}

// The model takes ownership of both items. A row needs both cells, since readers of the table
// dereference them without a check.
void CFormAddChangeGeoObject::appendCoordinate(double longitude, double latitude)
{
    m_model->appendRow({coordinateItem(longitude), coordinateItem(latitude)});
}

void CFormAddChangeGeoObject::focusField(int field)
{
    switch (field) {
    case FieldName:
    case FieldCode:
        selectAndFocus(field == FieldName ? m_name : m_code);
        break;
    case FieldCoordinates:
        // With an empty table there is no row to select, and the focus stays where it is.
        if (m_model->rowCount() > 0) {
            // The Rows flag widens the one index to the whole row, and ClearAndSelect drops an
            // earlier selection. The selection signal this causes enables the change and remove
            // buttons.
            m_view->selectionModel()->select(m_model->index(0, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            // The current index is where keyboard movement starts, so it is set to the selected
            // row too.
            m_view->setCurrentIndex(m_model->index(0, 0));
            m_view->setFocus();
        }
        break;
    default: break;
    }
}

// Gives -1 when nothing is selected, which the callers must test before using it as a row.
int CFormAddChangeGeoObject::selectedRow() const
{
    const QModelIndexList selected = m_view->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void CFormAddChangeGeoObject::slotAddCoordinate()
{
    // The connection's GUID goes along so that the inner dialog also closes when that system is
    // deinitialized. Cancelling adds no row.
    CFormAddChangeCoordinate dialog(m_connectionGuid, this, Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(QCoreApplication::translate("FormAddChangeGeoObject", "Add geographic coordinates"));
    if (dialog.exec() == QDialog::Accepted)
        appendCoordinate(dialog.longitude(), dialog.latitude());
}

void CFormAddChangeGeoObject::slotChangeCoordinate()
{
    // An invalid index means that no cell was clicked, so the dialog starts on the longitude.
    changeCoordinate(QModelIndex());
}

void CFormAddChangeGeoObject::slotCoordinateTreeViewDoubleClicked(const QModelIndex &index)
{
    changeCoordinate(index);
}

// The row comes from the selection; the clicked index merely decides which field gets the focus. A
// double click in column 1 opens the dialog on the latitude, while column 0, the button and the
// menu open it on the longitude.
void CFormAddChangeGeoObject::changeCoordinate(const QModelIndex &clicked)
{
    const int row = selectedRow();
    if (row < 0)
        return;
    CFormAddChangeCoordinate dialog(m_connectionGuid, this, Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(QCoreApplication::translate("FormAddChangeGeoObject", "Change geographic coordinates"));
    QStandardItem *longitudeItem = m_model->item(row, 0);
    QStandardItem *latitudeItem = m_model->item(row, 1);
    // The old values are kept to fill the dialog and to tell afterwards which of the two was
    // changed.
    const double oldLongitude = longitudeItem->data(Qt::UserRole).toDouble();
    const double oldLatitude = latitudeItem->data(Qt::UserRole).toDouble();
    dialog.setLongitude(oldLongitude);
    dialog.setLatitude(oldLatitude);
    dialog.setFocusField(clicked.isValid() && clicked.column() == 1 ? CFormAddChangeCoordinate::FieldLatitude
                                                                    : CFormAddChangeCoordinate::FieldLongitude);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The row may have gone while the dialog ran (its connection's system
    // closes the dialog, but be safe).
    if (m_model->item(row, 0) != longitudeItem)
        return;
    // Both items belong to the same row, so the test of longitudeItem above covers latitudeItem as
    // well. A coordinate that is unchanged keeps its item untouched.
    if (dialog.longitude() != oldLongitude)
        setCoordinateItem(longitudeItem, dialog.longitude());
    if (dialog.latitude() != oldLatitude)
        setCoordinateItem(latitudeItem, dialog.latitude());
}

void CFormAddChangeGeoObject::slotRemoveCoordinate()
{
    if (!confirmDirectoryRemoval(
            m_view, QCoreApplication::translate("FormAddChangeGeoObject",
                                                "Do you really want to remove this geographic coordinates?")))
        return;
    // Read after the question is answered, because the selection may change while the box is open.
    // With nothing selected by then, nothing is removed.
    const int row = selectedRow();
    if (row >= 0)
        m_model->removeRow(row);
}

void CFormAddChangeGeoObject::slotCoordinateTreeViewContextMenuRequested(const QPoint &pos)
{
    // The position is given in viewport coordinates, as is usual for scroll areas. Mapping it from
    // the view itself would shift the menu by the height of the header.
    const QPoint global = m_view->viewport()->mapToGlobal(pos);
    // Over empty space the menu offers just the add action, since there is no row to change or
    // remove.
    const bool overRow = m_view->indexAt(pos).isValid();
    m_changeAction->setVisible(overRow);
    m_removeAction->setVisible(overRow);
    m_menu->exec(global);
}

// selected holds what this change has newly selected, not the whole selection. With one row
// selected at a time, which is the tree view's default, moving to another row gives a filled set
// and clearing the selection an empty one.
void CFormAddChangeGeoObject::slotCoordinateTreeViewSelectionChanged(const QItemSelection &selected,
                                                                     const QItemSelection &)
{
    m_change->setEnabled(!selected.isEmpty());
    m_remove->setEnabled(!selected.isEmpty());
}

// Returns false when the code could not be checked for want of the geo objects holder, and true
// when the check ran. text must come in empty and stays empty if there is no objection. The
// message is handed back and not shown here, so that the reader's lock is released before a box
// waits for the operator.
bool CFormAddChangeGeoObject::codeRefusal(const QString &code, QString &text) const
{
    // The false allows the check against the mirror even when the connection is not in the
    // connected state.
    CDirectoryReader reader(m_connectionGuid, false);
    const OXTCore::COXTGeoObjectsHolder *holder = reader.geoObjectsHolder();
    if (!holder)
        return false;
    // Filled by the lookups below. Only found is used; the name they return and the GUID are
    // ignored.
    bool found = false;
    QUuid guid;
    switch (m_kind) {
    case KindField:
        // Codes that stand for "no field" are refused before the lookup. The break leaves the
        // switch, so the more specific message is not replaced by the one for a duplicate.
        if (holder->codesIndicatingAbsenceOfField().contains(code)) {
            text = QObject::tr("Code '%1' already exist in codes indicating the absence of field.", "DirectoriesConstants");
            break;
        }
        holder->fieldNameByCode(code, found, guid);
        if (found)
            text = QObject::tr("Field with code '%1' already exist.", "DirectoriesConstants");
        break;
    case KindCluster:
        if (holder->codesIndicatingAbsenceOfCluster().contains(code)) {
            text = QObject::tr("Code '%1' already exist in codes indicating the absence of cluster.", "DirectoriesConstants");
            break;
        }
        // This lookup also takes the parent field, so parentFieldGuid must be right by the time
        // the form is accepted.
        holder->clusterNameByCode(code, parentFieldGuid, found, guid);
        if (found)
            text = QObject::tr("Cluster with code '%1' already exist.", "DirectoriesConstants");
        break;
    case KindWell:
        if (holder->codesIndicatingAbsenceOfWell().contains(code)) {
            text = QObject::tr("Code '%1' already exist in codes indicating the absence of well.", "DirectoriesConstants");
            break;
        }
        // For a well both parents go into the lookup, so parentClusterGuid matters here as well as
        // parentFieldGuid.
        holder->wellNameByCode(code, parentFieldGuid, parentClusterGuid, found, guid);
        if (found)
            text = QObject::tr("Well with code '%1' already exist.", "DirectoriesConstants");
        break;
    default: break;
    }
    // The messages share the one place marker, so the code is filled in once for whichever was
    // chosen: for a field with code 12 the text reads "Field with code '12' already exist."
    if (!text.isEmpty())
        text = text.arg(code);
    return true;
}

// Checks the name, then the presence of the code, then the code itself, and stops at the first
// objection with the dialog still open and that field focused. Both texts are trimmed, so one made
// of spaces counts as empty. Coordinates are not checked: an object without points is accepted.
void CFormAddChangeGeoObject::accept()
{
    if (getName().isEmpty())
        return refuse(QObject::tr("Not specified name.", "DirectoriesConstants"), m_name);
    const QString code = getCode();
    if (code.isEmpty())
        return refuse(QObject::tr("Not specified code.", "DirectoriesConstants"), m_code);
    // For a new object whose starting code was never set, a typed code differs from the empty
    // string and is checked.
    if (code != m_startingCode) {
        QString refusal;
        // Without the mirror nothing can be checked; the operator may cancel.
        if (!codeRefusal(code, refusal))
            return;
        if (!refusal.isEmpty())
            return refuse(refusal, m_code);
    }
    // Reached once the checks have passed; this closes the dialog as accepted.
    CManagerSavedGeometryDialog::accept();
}

// Other connections going down do not concern this form. For its own, the entries are discarded,
// because the object could no longer be checked against the system it belongs to.
void CFormAddChangeGeoObject::slotConnectionSystemDeinitialized(const QUuid &connectionGuid)
{
    if (connectionGuid == m_connectionGuid)
        reject();
}

} // namespace OXTGui
