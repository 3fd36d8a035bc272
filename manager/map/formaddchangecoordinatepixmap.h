#pragma once

#include "widgets/managerdialog.h"

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace OXTGui {

// One georeferenced background picture of the coordinate map: its file and
// the longitudes and latitudes of its edges, kept west < east and
// south < north. The caller sets the title, fills it for a change, runs it
// and reads the getters; the dialog stores nothing.
class CFormAddChangeCoordinatePixmap : public CManagerSavedGeometryDialog
{
    Q_OBJECT

public:
    explicit CFormAddChangeCoordinatePixmap(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CFormAddChangeCoordinatePixmap() override;

    QString formName() const override { return QStringLiteral("FormAddChangeCoordinatePixmap"); }

    // The path, trimmed.
    QString pixmapPath() const;
    double left() const;
    double top() const;
    double right() const;
    double bottom() const;
    // As the spin boxes show them: 6 decimals in the locale's format and "°".
    QString leftText() const;
    QString topText() const;
    QString rightText() const;
    QString bottomText() const;

    void setPixmapPath(const QString &path);
    void setLeft(double value);
    void setTop(double value);
    void setRight(double value);
    void setBottom(double value);
    // 0 the path, 1 left, 2 top, 3 right, 4 bottom: selects all and focuses.
    void focusField(int field);

public slots:
    void slotBrowseButtonClicked(bool checked);
    void slotBrowseButtonClicked();
    void slotClearButtonClicked(bool checked);
    void slotClearButtonClicked();
    void slotLeftDoubleSpinBoxValueChanged(double value);
    void slotTopDoubleSpinBoxValueChanged(double value);
    void slotRightDoubleSpinBoxValueChanged(double value);
    void slotBottomDoubleSpinBoxValueChanged(double value);
    void accept() override;

private:
    void buildForm();

    QLineEdit *m_lineEditPixmap = nullptr;
    QPushButton *m_pushButtonBrowse = nullptr;
    QPushButton *m_pushButtonClear = nullptr;
    QLabel *m_labelBrowsePixmap = nullptr;
    QDoubleSpinBox *m_left = nullptr;
    QDoubleSpinBox *m_top = nullptr;
    QDoubleSpinBox *m_right = nullptr;
    QDoubleSpinBox *m_bottom = nullptr;
    bool m_adjustingLimits = false;
};

} // namespace OXTGui
