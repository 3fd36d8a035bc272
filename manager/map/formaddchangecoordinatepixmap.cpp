/*
 * Lets the user pick a picture and the four geographic edges it covers, in degrees. The
 * constructor builds the widgets with their starting limits and only then connects the signals, so
 * the set-up itself triggers no slot. From then on a change of one edge narrows the range of the
 * opposite one, which keeps left below right and bottom below top without a check at the end. The
 * path takes one route, setPixmapPath, whether it comes from the caller, Browse or Clear, so
 * field, preview and Clear button are updated together. The getters read straight from the
 * widgets, and accept() tests only that a path is present.
 */
#include "formaddchangecoordinatepixmap.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "mappreview.h"
#include "widgets/screenfit.h"

namespace OXTGui {

namespace {

// The context must equal the one in the QT_TRANSLATE_NOOP marks in buildForm. Those marks let the
// translation tools find the texts, which reach this call only as a variable.
QString formText(const char *text)
{
    return QCoreApplication::translate("DialogAddChangeCoordinatePixmap", text);
}

QDoubleSpinBox *edgeSpinBox(QWidget *parent, const char *name, double minimum, double maximum, double value)
{
    auto *spin = new QDoubleSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    // Decimals come before range and value because QDoubleSpinBox rounds both to the decimals in
    // force, two by default. The range comes before the value, since the default range starts at 0
    // and would turn -180 into 0.
    spin->setDecimals(6);
    // The step is also the smallest gap between opposite edges, as the valueChanged slots read it
    // through singleStep(). A new step needs matching starting limits in buildForm.
    spin->setSingleStep(0.01);
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    return spin;
}

QLabel *caption(QWidget *parent, const char *name, const char *text)
{
    auto *label = new QLabel(formText(text), parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

} // namespace

CFormAddChangeCoordinatePixmap::CFormAddChangeCoordinatePixmap(QWidget *parent, Qt::WindowFlags flags)
    : CManagerSavedGeometryDialog(parent, flags)
{
    buildForm();
    // The suffix becomes part of what text() returns, so leftText() and its siblings carry the
    // degree sign while left() and the others give plain numbers.
    for (QDoubleSpinBox *spin : {m_left, m_top, m_right, m_bottom})
        spin->setSuffix(QStringLiteral("°"));
    // QOverload picks the slot that takes clicked's bool; a second overload without arguments
    // makes the bare name ambiguous.
    connect(m_pushButtonBrowse, &QPushButton::clicked, this,
            QOverload<bool>::of(&CFormAddChangeCoordinatePixmap::slotBrowseButtonClicked));
    connect(m_pushButtonClear, &QPushButton::clicked, this,
            QOverload<bool>::of(&CFormAddChangeCoordinatePixmap::slotClearButtonClicked));
    connect(m_left, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &CFormAddChangeCoordinatePixmap::slotLeftDoubleSpinBoxValueChanged);
    connect(m_top, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &CFormAddChangeCoordinatePixmap::slotTopDoubleSpinBoxValueChanged);
    connect(m_right, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &CFormAddChangeCoordinatePixmap::slotRightDoubleSpinBoxValueChanged);
    connect(m_bottom, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &CFormAddChangeCoordinatePixmap::slotBottomDoubleSpinBoxValueChanged);
}

CFormAddChangeCoordinatePixmap::~CFormAddChangeCoordinatePixmap() = default;

void CFormAddChangeCoordinatePixmap::buildForm()
{
    setObjectName(QStringLiteral("DialogAddChangeCoordinatePixmap"));
    resizeWithinScreen(this, QSize(600, 333));
    setMinimumSize(0, 333);
    // Equal minimum and maximum heights fix the height at 333, while the width stays free up to
    // the largest size Qt gives a widget.
    setMaximumSize(16777215, 333);
    setWindowTitle(QString());

    auto *layout = new QVBoxLayout(this);
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(caption(this, "labelPixmap", QT_TRANSLATE_NOOP("DialogAddChangeCoordinatePixmap", "Pixmap:")));
    m_lineEditPixmap = new QLineEdit(this);
    m_lineEditPixmap->setObjectName(QStringLiteral("lineEditPixmap"));
    // Read-only, so that a path cannot be typed past setPixmapPath and leave the preview out of
    // step.
    m_lineEditPixmap->setReadOnly(true);
    pathRow->addWidget(m_lineEditPixmap, 1);
    m_pushButtonBrowse = new QPushButton(formText(QT_TRANSLATE_NOOP("DialogAddChangeCoordinatePixmap", "Browse...")), this);
    m_pushButtonBrowse->setObjectName(QStringLiteral("pushButtonBrowse"));
    pathRow->addWidget(m_pushButtonBrowse);
    m_pushButtonClear = new QPushButton(formText(QT_TRANSLATE_NOOP("DialogAddChangeCoordinatePixmap", "Clear")), this);
    m_pushButtonClear->setObjectName(QStringLiteral("pushButtonClear"));
    m_pushButtonClear->setEnabled(false);
    pathRow->addWidget(m_pushButtonClear);
    layout->addLayout(pathRow);

    auto *previewRow = new QHBoxLayout;
    previewRow->addStretch();
    m_labelBrowsePixmap = new QLabel(this);
    m_labelBrowsePixmap->setObjectName(QStringLiteral("labelBrowsePixmap"));
    m_labelBrowsePixmap->setFrameShape(QFrame::Box);
    m_labelBrowsePixmap->setFixedSize(150, 150);
    previewRow->addWidget(m_labelBrowsePixmap);
    previewRow->addStretch();
    layout->addLayout(previewRow);

    auto *group = new QGroupBox(formText(QT_TRANSLATE_NOOP("DialogAddChangeCoordinatePixmap", "Geographic coordinates")), this);
    group->setObjectName(QStringLiteral("groupBoxCoordinates"));
    auto *groupRow = new QHBoxLayout(group);
    auto *west = new QFormLayout;
    auto *east = new QFormLayout;
    // The starting limits already leave one step to the opposite edge's starting value: left stops
    // at 179.99 because right starts at 180, and bottom stops at 84.99 because top starts at 85.
    // The slots keep up the same rule later.
    m_left = edgeSpinBox(group, "doubleSpinBoxLeft", -180, 179.99, -180);
    m_top = edgeSpinBox(group, "doubleSpinBoxTop", -84.99, 85, 85);
    m_right = edgeSpinBox(group, "doubleSpinBoxRight", -179.99, 180, 180);
    m_bottom = edgeSpinBox(group, "doubleSpinBoxBottom", -85, 84.99, -85);
    west->addRow(caption(group, "labelLeft", QT_TRANSLATE_NOOP("DialogAddChangeCoordinatePixmap", "Left (longtitude):")), m_left);
    west->addRow(caption(group, "labelTop", QT_TRANSLATE_NOOP("DialogAddChangeCoordinatePixmap", "Top (latitude):")), m_top);
    east->addRow(caption(group, "labelRight", QT_TRANSLATE_NOOP("DialogAddChangeCoordinatePixmap", "Right (longtitude):")), m_right);
    east->addRow(caption(group, "labelTop_2", QT_TRANSLATE_NOOP("DialogAddChangeCoordinatePixmap", "Bottom (latitude):")), m_bottom);
    groupRow->addLayout(west);
    groupRow->addLayout(east);
    layout->addWidget(group);
    layout->addStretch();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(formText(QT_TRANSLATE_NOOP("DialogAddChangeCoordinatePixmap", "OK")), this);
    ok->setObjectName(QStringLiteral("pushButtonOK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(formText(QT_TRANSLATE_NOOP("DialogAddChangeCoordinatePixmap", "Cancel")), this);
    cancel->setObjectName(QStringLiteral("pushButtonCancel"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // Goes to the accept() of this class, so OK passes the path check before the dialog can close.
    connect(ok, &QPushButton::clicked, this, &CFormAddChangeCoordinatePixmap::accept);
    connect(cancel, &QPushButton::clicked, this, &CFormAddChangeCoordinatePixmap::reject);
}

QString CFormAddChangeCoordinatePixmap::pixmapPath() const { return m_lineEditPixmap->text().trimmed(); }
double CFormAddChangeCoordinatePixmap::left() const { return m_left->value(); }
double CFormAddChangeCoordinatePixmap::top() const { return m_top->value(); }
double CFormAddChangeCoordinatePixmap::right() const { return m_right->value(); }
double CFormAddChangeCoordinatePixmap::bottom() const { return m_bottom->value(); }
QString CFormAddChangeCoordinatePixmap::leftText() const { return m_left->text(); }
QString CFormAddChangeCoordinatePixmap::topText() const { return m_top->text(); }
QString CFormAddChangeCoordinatePixmap::rightText() const { return m_right->text(); }
QString CFormAddChangeCoordinatePixmap::bottomText() const { return m_bottom->text(); }

// The path is put in the field whatever showPreview returns; the result decides only whether Clear
// is switched on. An empty path is passed to showPreview too, so the preview follows the field.
void CFormAddChangeCoordinatePixmap::setPixmapPath(const QString &path)
{
    m_lineEditPixmap->setText(path);
    if (path.isEmpty()) {
        showPreview(m_labelBrowsePixmap, path);
        m_pushButtonClear->setEnabled(false);
        return;
    }
    if (showPreview(m_labelBrowsePixmap, path))
        m_pushButtonClear->setEnabled(true);
}

// The setters are bound by the limits in force, so order matters when an area is replaced. With
// left 10 and right 20, left can reach at most 19.99: setLeft(30) gives 19.99, whereas
// setRight(40) first raises the limit to 39.99 and 30 then fits.
void CFormAddChangeCoordinatePixmap::setLeft(double value) { m_left->setValue(value); }
void CFormAddChangeCoordinatePixmap::setTop(double value) { m_top->setValue(value); }
void CFormAddChangeCoordinatePixmap::setRight(double value) { m_right->setValue(value); }
void CFormAddChangeCoordinatePixmap::setBottom(double value) { m_bottom->setValue(value); }

// Field 0 is the path and 1 to 4 are left, top, right and bottom, so the order of the list below
// is part of the contract with callers. Other numbers do nothing.
void CFormAddChangeCoordinatePixmap::focusField(int field)
{
    switch (field) {
    case 0:
        m_lineEditPixmap->selectAll();
        m_lineEditPixmap->setFocus();
        return;
    case 1:
    case 2:
    case 3:
    case 4: {
        QDoubleSpinBox *spin = QList<QDoubleSpinBox *>{m_left, m_top, m_right, m_bottom}.at(field - 1);
        spin->selectAll();
        spin->setFocus();
        return;
    }
    default:
        return;
    }
}

void CFormAddChangeCoordinatePixmap::slotBrowseButtonClicked(bool) { slotBrowseButtonClicked(); }

void CFormAddChangeCoordinatePixmap::slotBrowseButtonClicked()
{
    const QString path = browsePicture(this, QObject::tr("Browse", "FormAddChangeCoordinatePixmap"));
    // An empty result leaves the present picture in place instead of clearing it.
    if (!path.isEmpty())
        setPixmapPath(path);
}

void CFormAddChangeCoordinatePixmap::slotClearButtonClicked(bool) { slotClearButtonClicked(); }

void CFormAddChangeCoordinatePixmap::slotClearButtonClicked() { setPixmapPath(QString()); }

// Each edge moves the nearest allowed value of the opposite edge; the
// opposite edge's own change, caused by that, is not passed on.
void CFormAddChangeCoordinatePixmap::slotLeftDoubleSpinBoxValueChanged(double value)
{
    // One flag serves all four slots. It is needed because setMinimum and setMaximum emit
    // valueChanged themselves if they have to move the value.
    if (m_adjustingLimits)
        return;
    m_adjustingLimits = true;
    // With left at 30, right can go no lower than 30.01. An area whose left edge is the greater
    // number, as across the 180 degree meridian, therefore cannot be entered.
    m_right->setMinimum(value + m_right->singleStep());
    m_adjustingLimits = false;
}

void CFormAddChangeCoordinatePixmap::slotTopDoubleSpinBoxValueChanged(double value)
{
    if (m_adjustingLimits)
        return;
    m_adjustingLimits = true;
    // Latitude grows upwards, so top sets a maximum for bottom: top at 50 holds bottom to 49.99 or
    // less.
    m_bottom->setMaximum(value - m_bottom->singleStep());
    m_adjustingLimits = false;
}

void CFormAddChangeCoordinatePixmap::slotRightDoubleSpinBoxValueChanged(double value)
{
    if (m_adjustingLimits)
        return;
    m_adjustingLimits = true;
    // The mirror of the left slot: right at 20 holds left to 19.99 or less.
    m_left->setMaximum(value - m_left->singleStep());
    m_adjustingLimits = false;
}

void CFormAddChangeCoordinatePixmap::slotBottomDoubleSpinBoxValueChanged(double value)
{
    if (m_adjustingLimits)
        return;
    m_adjustingLimits = true;
    // Bottom at -10 keeps top at -9.99 or more.
    m_top->setMinimum(value + m_top->singleStep());
    m_adjustingLimits = false;
}

void CFormAddChangeCoordinatePixmap::accept()
{
    // A path of spaces counts as none, in line with the trimming in pixmapPath(). The return skips
    // the base class, so the dialog stays open with the path field focused.
    if (m_lineEditPixmap->text().trimmed().isEmpty()) {
        QMessageBox::warning(this, QObject::tr("Warning", "MessageBox"),
                             QObject::tr("No specified pixmap.", "FormAddChangeCoordinatePixmap"), QMessageBox::Ok);
        m_lineEditPixmap->selectAll();
        m_lineEditPixmap->setFocus();
        return;
    }
    CManagerSavedGeometryDialog::accept();
}

} // namespace OXTGui
