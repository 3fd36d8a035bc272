#pragma once

#include <QList>
#include <QModelIndex>
#include <QPointF>
#include <QUuid>

#include "directories/directoryentrydialog.h"

class QAction;
class QDoubleSpinBox;
class QFormLayout;
class QHBoxLayout;
class QItemSelection;
class QLineEdit;
class QMenu;
class QPushButton;
class QStandardItemModel;
class QTreeView;

namespace OXTGui {

// One coordinate pair of a geo-object: longitude and latitude in degrees.
class CFormAddChangeCoordinate : public CDirectoryEntryDialog
{
    Q_OBJECT

public:
    enum EField { FieldLongitude = 0, FieldLatitude = 1 };

    CFormAddChangeCoordinate(const QUuid &connectionGuid, QWidget *parent = nullptr,
                             Qt::WindowFlags flags = Qt::WindowFlags());

    double longitude() const;
    double latitude() const;
    void setLongitude(double value);
    void setLatitude(double value);

    QString formName() const override;

    QDoubleSpinBox *longitudeSpinBox() const { return m_longitude; }
    QDoubleSpinBox *latitudeSpinBox() const { return m_latitude; }

public slots:
    void slotConnectionSystemDeinitialized(const QUuid &connectionGuid);

private:
    void focusField(int field) override;

    QUuid m_connectionGuid;
    QDoubleSpinBox *m_longitude = nullptr;
    QDoubleSpinBox *m_latitude = nullptr;
};

// A field, a cluster or a well as the operator types it: name, code and the
// list of its points. The opener sets the values, the title and the field
// and cluster that hold the object, runs it and builds the messages from the
// getters; the dialog refuses empty texts, codes that mean "no such object"
// and codes already used by the same kind of object in the same place.
class CFormAddChangeGeoObject : public CDirectoryEntryDialog
{
    Q_OBJECT

public:
    enum EGeoObjectFormKind { KindField = 0, KindCluster = 1, KindWell = 2 };
    enum EField { FieldName = 0, FieldCode = 1, FieldCoordinates = 2 };

    CFormAddChangeGeoObject(const QUuid &connectionGuid, int kind, QWidget *parent = nullptr,
                            Qt::WindowFlags flags = Qt::WindowFlags());

    QUuid parentFieldGuid;
    QUuid parentClusterGuid;

    int kind() const { return m_kind; }
    void setName(const QString &name);
    // Also the starting code: an unchanged code is not checked again.
    void setCode(const QString &code);
    void setCoordinates(const QList<QPointF> &points);

    QString getName() const;
    QString getCode() const;
    QList<QPointF> getCoordinates() const;

    QString formName() const override;

    QStandardItemModel *coordinateModel() const { return m_model; }
    QTreeView *coordinateView() const { return m_view; }
    QMenu *contextMenu() const { return m_menu; }

public slots:
    void accept() override;
    void slotAddCoordinate();
    void slotChangeCoordinate();
    void slotRemoveCoordinate();
    void slotCoordinateTreeViewContextMenuRequested(const QPoint &pos);
    void slotCoordinateTreeViewDoubleClicked(const QModelIndex &index);
    void slotCoordinateTreeViewSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void slotConnectionSystemDeinitialized(const QUuid &connectionGuid);

private:
    // One function per group of the form.
    QFormLayout *buildNameRows();
    QHBoxLayout *buildCoordinatesTable(QPushButton *&add);
    QHBoxLayout *buildButtons(QPushButton *add);
    void buildCoordinatesMenu();
    void changeCoordinate(const QModelIndex &clicked);
    void appendCoordinate(double longitude, double latitude);
    void focusField(int field) override;
    // The refusal text for a code taken at this place; empty when free. False
    // when the mirror cannot be read.
    bool codeRefusal(const QString &code, QString &text) const;
    int selectedRow() const;

    QUuid m_connectionGuid;
    int m_kind = KindField;
    QString m_startingCode;
    QString m_formName;

    QLineEdit *m_name = nullptr;
    QLineEdit *m_code = nullptr;
    QTreeView *m_view = nullptr;
    QStandardItemModel *m_model = nullptr;
    QPushButton *m_change = nullptr;
    QPushButton *m_remove = nullptr;
    QAction *m_addAction = nullptr;
    QAction *m_changeAction = nullptr;
    QAction *m_removeAction = nullptr;
    QMenu *m_menu = nullptr;
};

// The text of one coordinate cell: six significant digits and a degree sign.
QString coordinateText(double value);

} // namespace OXTGui
