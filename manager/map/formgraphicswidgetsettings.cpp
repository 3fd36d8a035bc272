/*
 * Lets the user choose which kind of map is shown and edit each kind's settings. The constructor
 * builds the widgets, fills them from CGraphicsSingleton and then connects the signals, while
 * accept() carries the edited values back in one go. Until then the widgets and the item model are
 * the working copy. The list of pictures lives in a source model seen through a sorting proxy, so
 * each index that comes from the tree is mapped to the source before a row is read, written or
 * removed. Tab and header layout go to an ini file, apart from the map state.
 */
#include "formgraphicswidgetsettings.h"

#include <QAction>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "formaddchangecoordinatepixmap.h"
#include "state/graphicssingleton.h"
#include "mappreview.h"
#include "state/shownnumber.h"
#include "widgets/formbuilding.h"
#include "widgets/screenfit.h"

namespace OXTGui {

namespace {

// Column 0 holds the path and columns 1 to 4 hold left, top, right and bottom. The loops here and
// the field numbers of CFormAddChangeCoordinatePixmap::focusField() depend on this order.
constexpr int ColumnCount = 5;

// Looks a text up at run time. The callers wrap their literals in QT_TRANSLATE_NOOP, which only
// marks them for the translation tools, so the context named there must equal the one used here or
// the lookup finds nothing and the English text is shown.
QString formText(const char *text)
{
    return QCoreApplication::translate("DialogGraphicsWidgetSettings", text);
}

// Asks for six fixed decimals so that rows loaded from the state look like rows written from the
// dialog's spin box texts: 37.5 becomes 37.500000° where the decimal sign is a point.
QString degreesText(double value)
{
    return shownNumber(value, 'f', 6) + QStringLiteral("°");
}

// No layout manages this label. It stays at the top left corner of its area and fills it, because
// both are fixed at 150 by 150.
QLabel *previewLabel(QWidget *area, const char *name)
{
    auto *label = named(new QLabel(area), name);
    label->setFrameShape(QFrame::Box);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setFixedSize(150, 150);
    return label;
}

// The area, not the label inside it, is what goes into a tab's layout, so it needs its own fixed
// size to reserve the space.
QWidget *previewArea(QWidget *parent, const char *name)
{
    auto *area = named(new QWidget(parent), name);
    area->setFixedSize(150, 150);
    return area;
}

} // namespace

CFormGraphicsWidgetSettings::CFormGraphicsWidgetSettings(QWidget *parent, Qt::WindowFlags flags)
    : CManagerSavedGeometryDialog(parent, flags)
{
    CGraphicsSingleton *state = CGraphicsSingleton::instance();
    // Has to come first: the lines below use member pointers that are null until the form is
    // built.
    buildForm();
    switch (state->currentType()) {
    case SimpleType: m_radioSimple->setChecked(true); break;
    case CoordinateType: m_radioCoordinate->setChecked(true); break;
    case GeoServiceType: m_radioGeoService->setChecked(true); break;
    // An unknown type leaves the simple type checked, as buildTypeGroup() set it.
    default: break;
    }
    setBackgroundPixmap(state->simplePixmapPath());
    connect(m_pushButtonBrowse, &QPushButton::clicked, this,
            QOverload<bool>::of(&CFormGraphicsWidgetSettings::slotBrowseButtonClicked));
    connect(m_pushButtonClear, &QPushButton::clicked, this,
            QOverload<bool>::of(&CFormGraphicsWidgetSettings::slotClearButtonClicked));

    m_actionAdd = new QAction(QCoreApplication::translate("Actions", "Add pixmap..."), this);
    m_actionChange = new QAction(QCoreApplication::translate("Actions", "Change pixmap..."), this);
    m_actionRemove = new QAction(QCoreApplication::translate("Actions", "Remove pixmap"), this);
    m_menu = new QMenu(this);
    m_menu->addAction(m_actionAdd);
    m_menu->addAction(m_actionChange);
    m_menu->addSeparator();
    m_menu->addAction(m_actionRemove);
    // The three actions share one slot, which tells them apart by sender().
    for (QAction *action : {m_actionAdd, m_actionChange, m_actionRemove})
        connect(action, &QAction::triggered, this, QOverload<bool>::of(&CFormGraphicsWidgetSettings::slotActionTriggered));

    m_model = new QStandardItemModel(0, ColumnCount, this);
    m_model->setHorizontalHeaderLabels({QObject::tr("Pixmap", "GraphicsWidgetConstants"),
                                        QObject::tr("Left", "GraphicsWidgetConstants"),
                                        QObject::tr("Top", "GraphicsWidgetConstants"),
                                        QObject::tr("Right", "GraphicsWidgetConstants"),
                                        QObject::tr("Bottom", "GraphicsWidgetConstants")});
    m_proxy = new QSortFilterProxyModel(this);
    // Sorting uses the raw values and not the shown texts. As text, 10.000000° would come before
    // 9.500000°; as doubles, 9.5 comes before 10.
    m_proxy->setSortRole(Qt::UserRole);
    m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_proxy->setSourceModel(m_model);
    m_tree->setModel(m_proxy);

    for (int index = 0; index < state->coordinatePixmapsCount(); ++index) {
        const COXTCoordinatePixmap *pixmap = state->coordinatePixmap(index);
        // Null entries are skipped, and the row number is taken from the model and not from the
        // loop, so no gap appears: with entries 0 and 2 set and entry 1 null, the rows are 0 and
        // 1.
        if (!pixmap)
            continue;
        // The order has to match columns 1 to 4, since writeRow() places the values by position.
        const QList<double> values{pixmap->left(), pixmap->top(), pixmap->right(), pixmap->bottom()};
        QStringList texts;
        for (double value : values)
            texts << degreesText(value);
        writeRow(m_model->rowCount(), pixmap->pixmapPath(), values, texts);
    }

    connect(m_pushButtonAdd, &QPushButton::clicked, this,
            QOverload<bool>::of(&CFormGraphicsWidgetSettings::slotAddButtonClicked));
    connect(m_pushButtonChange, &QPushButton::clicked, this,
            QOverload<bool>::of(&CFormGraphicsWidgetSettings::slotChangeButtonClicked));
    connect(m_pushButtonRemove, &QPushButton::clicked, this,
            QOverload<bool>::of(&CFormGraphicsWidgetSettings::slotRemoveButtonClicked));
    // The tree gets its selection model from setModel(), so this connection must come after that
    // call. A later setModel() would bring a new selection model, and this slot would no longer
    // hear of changes.
    connect(m_tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CFormGraphicsWidgetSettings::slotCoordinatePixmapTreeViewSelectionChanged);
    connect(m_tree, &QTreeView::doubleClicked, this,
            &CFormGraphicsWidgetSettings::slotCoordinatePixmapTreeViewDoubleClicked);
    connect(m_tree, &QTreeView::customContextMenuRequested, this,
            &CFormGraphicsWidgetSettings::slotCoordinatePixmapTreeViewContextMenuRequested);

    switch (state->geoServiceMapType()) {
    case Satellite: m_radioSatellite->setChecked(true); break;
    case Hybrid: m_radioHybrid->setChecked(true); break;
    case Terrain: m_radioTerrain->setChecked(true); break;
    // Roadmap also stands in for a stored value that is none of the other three.
    default: m_radioRoadmap->setChecked(true); break;
    }

    // Both buttons need a selected row. They stay off until the selection slot turns them on,
    // which also covers an empty list.
    m_pushButtonChange->setEnabled(false);
    m_pushButtonRemove->setEnabled(false);
    // Runs from the event loop once the constructor has returned. The selection it makes passes
    // through the slot connected above, which enables the buttons and loads the preview.
    QTimer::singleShot(0, this, &CFormGraphicsWidgetSettings::slotSelectFirstRow);
}

CFormGraphicsWidgetSettings::~CFormGraphicsWidgetSettings() = default;

// Creates the widgets and their defaults only. Values from the map state and most connections
// follow in the constructor; OK and Cancel are connected in buildButtons().
void CFormGraphicsWidgetSettings::buildForm()
{
    setObjectName(QStringLiteral("DialogGraphicsWidgetSettings"));
    resizeWithinScreen(this, QSize(800, 454));
    setWindowTitle(formText(QT_TRANSLATE_NOOP("DialogGraphicsWidgetSettings", "Graphics settings")));
    auto *layout = new QVBoxLayout(this);

    layout->addWidget(buildTypeGroup());

    m_tabs = named(new QTabWidget(this), "tabWidgetGraphicsTypes");
    layout->addWidget(m_tabs, 1);

    // The tab order is part of the saved settings: slotFinished() stores the index, so 0 is
    // simple, 1 coordinate and 2 geo service. Reordering the tabs would make a stored index open a
    // different page.
    m_tabs->addTab(buildSimpleTab(), formText(QT_TRANSLATE_NOOP("DialogGraphicsWidgetSettings", "Simple type")));
    m_tabs->addTab(buildCoordinateTab(), formText(QT_TRANSLATE_NOOP("DialogGraphicsWidgetSettings", "Coordinate type")));
    m_tabs->addTab(buildGeoServiceTab(), formText(QT_TRANSLATE_NOOP("DialogGraphicsWidgetSettings", "Geo service type")));
    // This start page holds until slotLoadSettings() runs, which picks the stored tab, or tab 0
    // when none is stored.
    m_tabs->setCurrentIndex(2);

    layout->addLayout(buildButtons());
}

// Radio buttons with the same parent exclude each other by default. The group box as parent is
// therefore what keeps one type checked, and what keeps this choice independent of the map types
// on the geo service tab.
QGroupBox *CFormGraphicsWidgetSettings::buildTypeGroup()
{
    auto *typeGroup = named(new QGroupBox(formText(QT_TRANSLATE_NOOP("DialogGraphicsWidgetSettings", "Current graphics type")), this),
                            "groupBoxGraphicsType");
    auto *typeLayout = new QVBoxLayout(typeGroup);
    m_radioSimple = named(new QRadioButton(formText(QT_TRANSLATE_NOOP("DialogGraphicsWidgetSettings",
                                                                      "Simple type (No geographic coordinates, one background pixmap)")),
                                           typeGroup),
                          "radioButtonSimpleType");
    m_radioCoordinate = named(new QRadioButton(formText(QT_TRANSLATE_NOOP("DialogGraphicsWidgetSettings",
                                                                          "Coordinate type (Has geographic coordinates, many background pixmap)")),
                                               typeGroup),
                              "radioButtonCoordinateType");
    m_radioGeoService = named(new QRadioButton(formText(QT_TRANSLATE_NOOP("DialogGraphicsWidgetSettings",
                                                                          "Geo service type (Has geographic coordinates, Google Maps background)")),
                                               typeGroup),
                              "radioButtonGeoServiceType");
    m_radioSimple->setChecked(true);
    typeLayout->addWidget(m_radioSimple);
    typeLayout->addWidget(m_radioCoordinate);
    typeLayout->addWidget(m_radioGeoService);
    return typeGroup;
}

QWidget *CFormGraphicsWidgetSettings::buildSimpleTab()
{
    // The page has no parent yet; addTab() in buildForm() gives it to the tab widget, which then
    // owns it. The other two pages work the same way.
    auto *simpleTab = named(new QWidget, "tabSimpleType");
    auto *simpleLayout = new QVBoxLayout(simpleTab);
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(named(new QLabel(formText(QT_TRANSLATE_NOOP("DialogGraphicsWidgetSettings", "Background pixmap:")), simpleTab),
                             "labelBackgroundPixmap"));
    m_lineEditBackgroundPixmap = named(new QLineEdit(simpleTab), "lineEditBackgroundPixmap");
    // The path can change only through setBackgroundPixmap(), which keeps text and preview in
    // step. accept() reads the path back from this field.
    m_lineEditBackgroundPixmap->setReadOnly(true);
    pathRow->addWidget(m_lineEditBackgroundPixmap, 1);
    m_pushButtonBrowse = named(new QPushButton(formText(QT_TRANSLATE_NOOP("DialogGraphicsWidgetSettings", "Browse...")), simpleTab),
                               "pushButtonBrowse");
    m_pushButtonClear = named(new QPushButton(formText(QT_TRANSLATE_NOOP("DialogGraphicsWidgetSettings", "Clear")), simpleTab),
                              "pushButtonClear");
    pathRow->addWidget(m_pushButtonBrowse);
    pathRow->addWidget(m_pushButtonClear);
    simpleLayout->addLayout(pathRow);
    QWidget *simpleArea = previewArea(simpleTab, "widgetBrowseBackgroundPixmap");
    m_labelBrowseBackgroundPixmap = previewLabel(simpleArea, "labelBrowseBackgroundPixmap");
    simpleLayout->addWidget(simpleArea);
    simpleLayout->addStretch();
    return simpleTab;
}

QWidget *CFormGraphicsWidgetSettings::buildCoordinateTab()
{
    auto *coordinateTab = named(new QWidget, "tabCoordinateType");
    auto *coordinateLayout = new QHBoxLayout(coordinateTab);
    m_tree = named(new QTreeView(coordinateTab), "treeViewCoordinatePixmap");
    m_tree->setRootIsDecorated(false);
    m_tree->header()->setMinimumSectionSize(100);
    // selectedSourceIndex() relies on whole rows being selected, because selectedRows() leaves out
    // a row with only some of its cells selected.
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setSortingEnabled(true);
    // Without this policy the tree would not emit customContextMenuRequested, and the menu would
    // never open.
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // Turns off editing in place, so a double click is free to open the change dialog and the text
    // and raw value of a cell cannot drift apart.
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    coordinateLayout->addWidget(m_tree, 1);
    auto *side = new QVBoxLayout;
    m_pushButtonAdd = named(new QPushButton(formText(QT_TRANSLATE_NOOP("DialogGraphicsWidgetSettings", "Add...")), coordinateTab),
                            "pushButtonAdd");
    m_pushButtonChange = named(new QPushButton(formText(QT_TRANSLATE_NOOP("DialogGraphicsWidgetSettings", "Change...")), coordinateTab),
                               "pushButtonChange");
    m_pushButtonRemove = named(new QPushButton(formText(QT_TRANSLATE_NOOP("DialogGraphicsWidgetSettings", "Remove")), coordinateTab),
                               "pushButtonRemove");
    auto *line = named(new QFrame(coordinateTab), "line");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    side->addWidget(m_pushButtonAdd);
    side->addWidget(m_pushButtonChange);
    side->addWidget(line);
    side->addWidget(m_pushButtonRemove);
    side->addStretch();
    QWidget *coordinateArea = previewArea(coordinateTab, "widgetCoordinatePixmap");
    m_labelCoordinatePixmap = previewLabel(coordinateArea, "labelCoordinatePixmap");
    side->addWidget(coordinateArea);
    coordinateLayout->addLayout(side);
    return coordinateTab;
}

QWidget *CFormGraphicsWidgetSettings::buildGeoServiceTab()
{
    auto *geoTab = named(new QWidget, "tabGeoServiceType");
    auto *geoLayout = new QVBoxLayout(geoTab);
    auto *mapGroup = named(new QGroupBox(formText(QT_TRANSLATE_NOOP("DialogGraphicsWidgetSettings", "Map type")), geoTab),
                           "groupBoxGeoServiceMapType");
    auto *mapLayout = new QVBoxLayout(mapGroup);
    m_radioRoadmap = named(new QRadioButton(formText(QT_TRANSLATE_NOOP("DialogGraphicsWidgetSettings", "Roadmap")), mapGroup),
                           "radioButtonRoadmap");
    m_radioHybrid = named(new QRadioButton(formText(QT_TRANSLATE_NOOP("DialogGraphicsWidgetSettings", "Hybrid")), mapGroup),
                          "radioButtonHybrid");
    m_radioSatellite = named(new QRadioButton(formText(QT_TRANSLATE_NOOP("DialogGraphicsWidgetSettings", "Satellite")), mapGroup),
                             "radioButtonSatellite");
    m_radioTerrain = named(new QRadioButton(formText(QT_TRANSLATE_NOOP("DialogGraphicsWidgetSettings", "Terrain")), mapGroup),
                           "radioButtonTerrain");
    // Gives the group a checked button from the start; the constructor then checks the one that
    // matches the state.
    m_radioRoadmap->setChecked(true);
    for (QRadioButton *radio : {m_radioRoadmap, m_radioHybrid, m_radioSatellite, m_radioTerrain})
        mapLayout->addWidget(radio);
    geoLayout->addWidget(mapGroup);
    geoLayout->addStretch();
    return geoTab;
}

QHBoxLayout *CFormGraphicsWidgetSettings::buildButtons()
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = named(new QPushButton(formText(QT_TRANSLATE_NOOP("DialogGraphicsWidgetSettings", "OK")), this), "pushButtonOK");
    // Enter in the dialog presses OK.
    ok->setDefault(true);
    auto *cancel = named(new QPushButton(formText(QT_TRANSLATE_NOOP("DialogGraphicsWidgetSettings", "Cancel")), this),
                         "pushButtonCancel");
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    connect(ok, &QPushButton::clicked, this, &CFormGraphicsWidgetSettings::accept);
    connect(cancel, &QPushButton::clicked, this, &CFormGraphicsWidgetSettings::reject);
    return buttons;
}

// The one place where the simple picture's path is set, used for the stored path, for a browsed
// one and for clearing. The map state is untouched until accept().
void CFormGraphicsWidgetSettings::setBackgroundPixmap(const QString &path)
{
    m_lineEditBackgroundPixmap->setText(path);
    if (path.isEmpty()) {
        showPreview(m_labelBrowseBackgroundPixmap, path);
        m_pushButtonClear->setEnabled(false);
        return;
    }
    if (showPreview(m_labelBrowseBackgroundPixmap, path))
        m_pushButtonClear->setEnabled(true);
}

void CFormGraphicsWidgetSettings::showCoordinatePixmapPreview(const QString &path)
{
    showPreview(m_labelCoordinatePixmap, path);
}

// Returns the source index of the first selected row, or an invalid index when nothing is
// selected. The mapping matters once the list is sorted: the top row in the tree may be, say, row
// 2 of the source model, and removing row 0 would delete the wrong picture.
QModelIndex CFormGraphicsWidgetSettings::selectedSourceIndex() const
{
    const QModelIndexList rows = m_tree->selectionModel()->selectedRows(0);
    return rows.isEmpty() ? QModelIndex() : m_proxy->mapToSource(rows.first());
}

// Takes a source row. Clearing first matters after a change: selecting a row that is already
// selected emits no signal, so the preview would keep showing the old picture.
void CFormGraphicsWidgetSettings::selectSourceRow(int row)
{
    QItemSelectionModel *selection = m_tree->selectionModel();
    selection->clearSelection();
    const QModelIndex index = m_proxy->mapFromSource(m_model->index(row, 0));
    selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Writes a row of the source model, adding it when row equals the current row count. Both lists
// need four entries in the order left, top, right, bottom; column 3, for example, takes entry 2,
// the right edge.
void CFormGraphicsWidgetSettings::writeRow(int row, const QString &path, const QList<double> &values,
                                           const QStringList &texts)
{
    if (row >= m_model->rowCount())
        m_model->insertRow(row);
    for (int column = 0; column < ColumnCount; ++column) {
        auto *item = new QStandardItem(column == 0 ? path : texts.at(column - 1));
        // The unformatted value is kept beside the text. Sorting, the change dialog and accept()
        // read this role, so none of them has to parse a localized number with a degree sign.
        item->setData(column == 0 ? QVariant(path) : QVariant(values.at(column - 1)), Qt::UserRole);
        item->setEditable(false);
        // The model takes ownership of the item and deletes the one it replaces, so item pointers
        // of this row must not be kept across the call.
        m_model->setItem(row, column, item);
    }
}

// The signals carry a checked flag that has no use here. This overload, like its siblings below,
// drops it and forwards to the one that does the work.
void CFormGraphicsWidgetSettings::slotBrowseButtonClicked(bool) { slotBrowseButtonClicked(); }

void CFormGraphicsWidgetSettings::slotBrowseButtonClicked()
{
    const QString path = browsePicture(this, QObject::tr("Browse", "FormGraphicsWidgetSettings"));
    // An empty result keeps the present picture.
    if (!path.isEmpty())
        setBackgroundPixmap(path);
}

void CFormGraphicsWidgetSettings::slotClearButtonClicked(bool) { slotClearButtonClicked(); }

void CFormGraphicsWidgetSettings::slotClearButtonClicked() { setBackgroundPixmap(QString()); }

void CFormGraphicsWidgetSettings::slotAddButtonClicked(bool) { slotAddButtonClicked(); }

void CFormGraphicsWidgetSettings::slotAddButtonClicked()
{
    CFormAddChangeCoordinatePixmap dialog(this, Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(QObject::tr("Add pixmap", "FormGraphicsWidgetSettings"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The new row goes to the end of the source model; the proxy decides where it appears in the
    // tree.
    const int row = m_model->rowCount();
    writeRow(row, dialog.pixmapPath(), {dialog.left(), dialog.top(), dialog.right(), dialog.bottom()},
             {dialog.leftText(), dialog.topText(), dialog.rightText(), dialog.bottomText()});
    selectSourceRow(row);
}

void CFormGraphicsWidgetSettings::slotChangeButtonClicked(bool) { slotChangeButtonClicked(); }

// The selection decides which row is edited, while m_clickedIndex decides only which field gets
// the focus. The source row number stays right even if the new values move the row in the sorted
// view.
void CFormGraphicsWidgetSettings::slotChangeButtonClicked()
{
    const QModelIndex selected = selectedSourceIndex();
    if (!selected.isValid())
        return;
    const int row = selected.row();
    for (int column = 0; column < ColumnCount; ++column) {
        // item() returns null for a cell that was never set, and the lines below use all five
        // without asking again.
        if (!m_model->item(row, column))
            return;
    }
    CFormAddChangeCoordinatePixmap dialog(this, Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(QObject::tr("Change pixmap", "FormGraphicsWidgetSettings"));
    dialog.setPixmapPath(m_model->item(row, 0)->data(Qt::UserRole).toString());
    dialog.setLeft(m_model->item(row, 1)->data(Qt::UserRole).toDouble());
    dialog.setTop(m_model->item(row, 2)->data(Qt::UserRole).toDouble());
    dialog.setRight(m_model->item(row, 3)->data(Qt::UserRole).toDouble());
    dialog.setBottom(m_model->item(row, 4)->data(Qt::UserRole).toDouble());
    const int column = m_clickedIndex.isValid() ? m_clickedIndex.column() : 0;
    // Columns and field numbers agree, so a double click on a Right cell, column 3, puts the focus
    // on the right edge. Opened from the button, with no clicked cell, the dialog starts at the
    // path.
    dialog.focusField(column >= 1 && column <= 4 ? column : 0);
    if (dialog.exec() != QDialog::Accepted) {
        m_clickedIndex = QModelIndex();
        return;
    }
    writeRow(row, dialog.pixmapPath(), {dialog.left(), dialog.top(), dialog.right(), dialog.bottom()},
             {dialog.leftText(), dialog.topText(), dialog.rightText(), dialog.bottomText()});
    m_clickedIndex = QModelIndex();
    selectSourceRow(row);
}

void CFormGraphicsWidgetSettings::slotRemoveButtonClicked(bool) { slotRemoveButtonClicked(); }

void CFormGraphicsWidgetSettings::slotRemoveButtonClicked()
{
    const QModelIndex selected = selectedSourceIndex();
    if (selected.isValid())
        m_model->removeRow(selected.row());
}

// Receives only what was newly selected, not the whole selection. A pure deselection, such as the
// clearing in selectSourceRow(), arrives empty and turns the buttons and the preview off until the
// next selection.
void CFormGraphicsWidgetSettings::slotCoordinatePixmapTreeViewSelectionChanged(const QItemSelection &selected,
                                                                               const QItemSelection &)
{
    if (selected.indexes().isEmpty()) {
        m_pushButtonChange->setEnabled(false);
        m_pushButtonRemove->setEnabled(false);
        showCoordinatePixmapPreview(QString());
        return;
    }
    m_pushButtonChange->setEnabled(true);
    m_pushButtonRemove->setEnabled(true);
    // The first index may be in any column and is a proxy index, so it is mapped and its row is
    // then read at column 0, where the path is.
    const QModelIndex first = m_proxy->mapToSource(selected.indexes().first());
    showCoordinatePixmapPreview(m_model->index(first.row(), 0).data(Qt::UserRole).toString());
}

void CFormGraphicsWidgetSettings::slotCoordinatePixmapTreeViewDoubleClicked(const QModelIndex &index)
{
    // Must be set before the call, which reads it to choose the field and resets it when its
    // dialog closes.
    m_clickedIndex = m_proxy->mapToSource(index);
    slotChangeButtonClicked();
}

void CFormGraphicsWidgetSettings::slotCoordinatePixmapTreeViewContextMenuRequested(const QPoint &position)
{
    const QModelIndex index = m_tree->indexAt(position);
    const bool onRow = index.isValid();
    // Off the rows only Add remains in the menu, as the other two need a picture to work on.
    m_actionChange->setVisible(onRow);
    m_actionRemove->setVisible(onRow);
    if (onRow)
        m_clickedIndex = m_proxy->mapToSource(index);
    // The position is relative to the viewport and not to the tree with its header, so the
    // viewport has to convert it. exec() blocks, and a chosen action's slot runs before it
    // returns.
    m_menu->exec(m_tree->viewport()->mapToGlobal(position));
}

// Row 0 of the proxy is the first row in the shown order. An empty list is left without selection
// or focus.
void CFormGraphicsWidgetSettings::slotSelectFirstRow()
{
    if (m_proxy->rowCount() < 1 || m_proxy->columnCount() < 1)
        return;
    m_tree->selectionModel()->select(m_proxy->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_tree->setFocus();
}

void CFormGraphicsWidgetSettings::slotActionTriggered(bool) { slotActionTriggered(); }

void CFormGraphicsWidgetSettings::slotActionTriggered()
{
    // sender() is valid only while a signal is being delivered. A plain call from outside a slot
    // yields null, matches no action and does nothing.
    QObject *action = sender();
    if (action == m_actionAdd)
        slotAddButtonClicked();
    else if (action == m_actionChange)
        slotChangeButtonClicked();
    else if (action == m_actionRemove)
        slotRemoveButtonClicked();
    else
        return;
    // The change slot needs the clicked cell and resets it after its dialog. For the others it is
    // dropped here, since a plain model index must not be kept once rows have been added or
    // removed.
    if (action != m_actionChange)
        m_clickedIndex = QModelIndex();
}

void CFormGraphicsWidgetSettings::accept()
{
    CGraphicsSingleton *state = CGraphicsSingleton::instance();
    state->setSimplePixmapPath(m_lineEditBackgroundPixmap->text());
    // The stored list is rebuilt, not merged: it is emptied and refilled with the rows of the
    // source model, in source order whatever the tree's sorting.
    state->clearCoordinatePixmaps();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        bool complete = true;
        for (int column = 0; column < ColumnCount; ++column)
            complete = complete && m_model->item(row, column);
        // A row lacking one of its five items is left out, which keeps the item() calls below from
        // using a null pointer.
        if (!complete)
            continue;
        auto *pixmap = new COXTCoordinatePixmap;
        pixmap->setPixmapPath(m_model->item(row, 0)->data(Qt::UserRole).toString());
        pixmap->setLeft(m_model->item(row, 1)->data(Qt::UserRole).toDouble());
        pixmap->setTop(m_model->item(row, 2)->data(Qt::UserRole).toDouble());
        pixmap->setRight(m_model->item(row, 3)->data(Qt::UserRole).toDouble());
        pixmap->setBottom(m_model->item(row, 4)->data(Qt::UserRole).toDouble());
        state->addCoordinatePixmap(pixmap);
    }
    // Roadmap is the fallback, so its radio button needs no test.
    int mapType = Roadmap;
    if (m_radioSatellite->isChecked())
        mapType = Satellite;
    else if (m_radioHybrid->isChecked())
        mapType = Hybrid;
    else if (m_radioTerrain->isChecked())
        mapType = Terrain;
    state->setGeoServiceMapType(mapType);
    if (m_radioSimple->isChecked())
        state->setCurrentType(SimpleType);
    else if (m_radioCoordinate->isChecked())
        state->setCurrentType(CoordinateType);
    else if (m_radioGeoService->isChecked())
        state->setCurrentType(GeoServiceType);
    // Comes last, so the map state already holds the new values when the dialog closes and exec()
    // returns to the caller.
    CManagerSavedGeometryDialog::accept();
}

void CFormGraphicsWidgetSettings::slotLoadSettings()
{
    CManagerSavedGeometryDialog::slotLoadSettings();
    QSettings settings(settingsPath(), QSettings::IniFormat);
    const QByteArray header = settings.value(QStringLiteral("TreeViewCoordinatePixmap/Header state")).toByteArray();
    // Without a stored state the header keeps its defaults. Otherwise section sizes, order and
    // sort indicator come back.
    if (!header.isEmpty())
        m_tree->header()->restoreState(header);
    bool valid = false;
    const int tab = settings.value(QStringLiteral("Tabs/CurrentTab"), 0).toInt(&valid);
    // The stored index may be no number or out of range. With three tabs 0 to 2 are accepted,
    // while -1 or 3 leaves the current tab.
    if (valid && tab >= 0 && tab < m_tabs->count())
        m_tabs->setCurrentIndex(tab);
}

// Stores only the look of the dialog. The keys must stay equal to those read in
// slotLoadSettings().
void CFormGraphicsWidgetSettings::slotFinished()
{
    CManagerSavedGeometryDialog::slotFinished();
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("TreeViewCoordinatePixmap/Header state"), m_tree->header()->saveState());
    settings.setValue(QStringLiteral("Tabs/CurrentTab"), m_tabs->currentIndex());
}

} // namespace OXTGui
