/*
 * Declares the dialog that edits the map's settings, with three tabs, a picture list and a context
 * menu. Buttons, menu actions and double clicks all end in the same few slots, which change the
 * widgets and m_model. accept() is the single way from there into the map state. The widget
 * pointers are filled by buildForm() and stay null before it.
 */
#pragma once

#include <QModelIndex>

#include "widgets/managerdialog.h"

class QAction;
class QButtonGroup;
class QGroupBox;
class QHBoxLayout;
class QItemSelection;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTabWidget;
class QTreeView;

namespace OXTGui {

// The map's settings: the shown kind, the simple picture, the coordinate
// map's georeferenced pictures and the web map's type. It edits copies and
// writes them into the map state only on OK.
class CFormGraphicsWidgetSettings : public CManagerSavedGeometryDialog
{
    Q_OBJECT

public:
    explicit CFormGraphicsWidgetSettings(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CFormGraphicsWidgetSettings() override;

    QString formName() const override { return QStringLiteral("FormGraphicsWidgetSettings"); }

public slots:
    void accept() override;
    void slotLoadSettings() override;
    void slotFinished() override;
    // Each button slot comes in two forms: the one with the flag is connected to clicked() and
    // forwards to the other, which other slots can call directly.
    void slotBrowseButtonClicked(bool checked);
    void slotBrowseButtonClicked();
    void slotClearButtonClicked(bool checked);
    void slotClearButtonClicked();
    void slotAddButtonClicked(bool checked);
    void slotAddButtonClicked();
    void slotChangeButtonClicked(bool checked);
    void slotChangeButtonClicked();
    void slotRemoveButtonClicked(bool checked);
    void slotRemoveButtonClicked();
    void slotCoordinatePixmapTreeViewSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void slotCoordinatePixmapTreeViewDoubleClicked(const QModelIndex &index);
    void slotCoordinatePixmapTreeViewContextMenuRequested(const QPoint &position);
    void slotSelectFirstRow();
    void slotActionTriggered(bool checked);
    void slotActionTriggered();

private:
    void buildForm();
    // One function per group of the form, in the order they are built.
    QGroupBox *buildTypeGroup();
    QWidget *buildSimpleTab();
    QWidget *buildCoordinateTab();
    QWidget *buildGeoServiceTab();
    QHBoxLayout *buildButtons();
    void setBackgroundPixmap(const QString &path);
    void showCoordinatePixmapPreview(const QString &path);
    // Rows here and in the next two functions count in m_model, not in the sorted tree.
    QModelIndex selectedSourceIndex() const;
    void selectSourceRow(int row);
    void writeRow(int row, const QString &path, const QList<double> &values, const QStringList &texts);

    QRadioButton *m_radioSimple = nullptr;
    QRadioButton *m_radioCoordinate = nullptr;
    QRadioButton *m_radioGeoService = nullptr;
    QTabWidget *m_tabs = nullptr;
    QLineEdit *m_lineEditBackgroundPixmap = nullptr;
    QPushButton *m_pushButtonBrowse = nullptr;
    QPushButton *m_pushButtonClear = nullptr;
    QLabel *m_labelBrowseBackgroundPixmap = nullptr;
    QTreeView *m_tree = nullptr;
    QPushButton *m_pushButtonAdd = nullptr;
    QPushButton *m_pushButtonChange = nullptr;
    QPushButton *m_pushButtonRemove = nullptr;
    QLabel *m_labelCoordinatePixmap = nullptr;
    QRadioButton *m_radioRoadmap = nullptr;
    QRadioButton *m_radioHybrid = nullptr;
    QRadioButton *m_radioSatellite = nullptr;
    QRadioButton *m_radioTerrain = nullptr;

    // Working copy of the picture list, with the shown text and the raw value in each cell.
    QStandardItemModel *m_model = nullptr;
    // Sorted view of m_model and the model the tree really uses, so indexes from the tree belong
    // to it.
    QSortFilterProxyModel *m_proxy = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_actionAdd = nullptr;
    QAction *m_actionChange = nullptr;
    QAction *m_actionRemove = nullptr;
    // Source index of the cell last double-clicked or right-clicked, invalid otherwise. It is not
    // persistent, so it is meant to live only until the action it started has ended.
    QModelIndex m_clickedIndex;
};

} // namespace OXTGui
