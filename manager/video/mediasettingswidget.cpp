/*
 * Builds a dark, fixed-size form with a speed list and four picture sliders, and turns changes in
 * them into the panel's signals. The constructor lets setupForm create the controls, then fills
 * the speed list, freezes the size and connects the signals last, so setting up reports nothing.
 * Each picture row is made in two steps: addPictureRow puts a label and an empty field into the
 * form, and addSlider fills that field. Captions pass through one translation context.
 */
#include "mediasettingswidget.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "widgets/clikingslider.h"

namespace OXTGui {

namespace {

// Must equal the context literal in the QT_TRANSLATE_NOOP marks: those texts are collected under
// the literal but looked up at run time under this constant, and a mismatch would leave them
// untranslated.
const char kContext[] = "WidgetMediaSettings";

QString translated(const char *text)
{
    return QCoreApplication::translate(kContext, text);
}

} // namespace

CMediaSettingsWidget::CMediaSettingsWidget(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setupForm();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(QStringLiteral("#1b1b1b")));
    setPalette(palette);
    setAutoFillBackground(true);

    // The order matters: setSpeed picks entries by index, 0 for 0.5 up to 3 for 2. The number
    // stored with each entry is what gets reported, so a caption such as "Usual" can be translated
    // freely.
    m_comboBoxSpeed->addItem(QStringLiteral("0.5"), QVariant(0.5));
    m_comboBoxSpeed->addItem(translated(QT_TRANSLATE_NOOP("WidgetMediaSettings", "Usual")), QVariant(1));
    m_comboBoxSpeed->addItem(QStringLiteral("1.5"), QVariant(1.5));
    m_comboBoxSpeed->addItem(QStringLiteral("2"), QVariant(2));
    m_comboBoxSpeed->setCurrentIndex(1);

    // Measured only now, with the speed entries in place, so that they count towards the width
    // that is then fixed.
    adjustSize();
    setFixedSize(size());

    // Connected after the first choice is made; otherwise filling the list and selecting "Usual"
    // would already emit speed changes.
    connect(m_comboBoxSpeed, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CMediaSettingsWidget::slotComboBoxSpeedCurrentIndexChanged);
    connect(m_brightness, &CClikingSlider::valueChanged, this, &CMediaSettingsWidget::signalBrightnessChanged);
    connect(m_contrast, &CClikingSlider::valueChanged, this, &CMediaSettingsWidget::signalContrastChanged);
    connect(m_hue, &CClikingSlider::valueChanged, this, &CMediaSettingsWidget::signalHueChanged);
    connect(m_saturation, &CClikingSlider::valueChanged, this, &CMediaSettingsWidget::signalSaturationChanged);
}

CMediaSettingsWidget::~CMediaSettingsWidget()
{
    // The sliders are children of their field widgets. Deleting a child first takes it off its
    // parent, so the base destructor doesn't delete it again.
    delete m_saturation;
    delete m_hue;
    delete m_contrast;
    delete m_brightness;
}

// The text must already be marked with QT_TRANSLATE_NOOP by the caller, because the translation
// tools can't collect a string that arrives through a variable.
QLabel *CMediaSettingsWidget::addLabel(const char *name, const char *text)
{
    auto *label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    QFont font = label->font();
    font.setBold(true);
    font.setWeight(75);
    label->setFont(font);
    label->setText(translated(text));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(QStringLiteral("#949494")));
    label->setPalette(palette);
    return label;
}

QVBoxLayout *CMediaSettingsWidget::addPictureRow(const char *labelName, const char *text, const char *widgetName,
                                                 const char *layoutName)
{
    QLabel *label = addLabel(labelName, text);
    auto *field = new QWidget(this);
    field->setObjectName(QString::fromLatin1(widgetName));
    auto *layout = new QVBoxLayout(field);
    layout->setObjectName(QString::fromLatin1(layoutName));
    layout->setContentsMargins(0, 0, 0, 0);
    m_formLayout->addRow(label, field);
    return layout;
}

CClikingSlider *CMediaSettingsWidget::addSlider(QVBoxLayout *layout)
{
    // The layout was created on the row's field, so parentWidget() returns that field and the
    // slider becomes its child. A layout not yet installed on a widget would give null here.
    auto *slider = new CClikingSlider(Qt::Horizontal, layout->parentWidget());
    // Zero is the middle of the range and the starting value; values outside are clamped, so 150
    // becomes 100.
    slider->setRange(-100, 100);
    slider->setValue(0);
    slider->setTickInterval(0);
    layout->addWidget(slider);
    return slider;
}

void CMediaSettingsWidget::setupForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("WidgetMediaSettings"));
    // Only a provisional size; the constructor's adjustSize replaces it once the form is filled.
    resize(184, 114);
    setWindowTitle(translated(QT_TRANSLATE_NOOP("WidgetMediaSettings", "Form")));
    m_formLayout = new QFormLayout(this);
    m_formLayout->setObjectName(QStringLiteral("formLayout"));

    QLabel *labelSpeed = addLabel("labelSpeed", QT_TRANSLATE_NOOP("WidgetMediaSettings", "Speed:"));
    m_comboBoxSpeed = new QComboBox(this);
    m_comboBoxSpeed->setObjectName(QStringLiteral("comboBoxSpeed"));
    QFont normal = m_comboBoxSpeed->font();
    normal.setBold(false);
    normal.setWeight(50);
    m_comboBoxSpeed->setFont(normal);
    m_comboBoxSpeed->setDuplicatesEnabled(false);
    m_comboBoxSpeed->setFrame(true);
    m_formLayout->addRow(labelSpeed, m_comboBoxSpeed);

    m_brightness = addSlider(addPictureRow("labelBrightness", QT_TRANSLATE_NOOP("WidgetMediaSettings", "Brightness:"),
                                           "widgetBrightness", "verticalLayoutBrightness"));
    m_contrast = addSlider(addPictureRow("labelContrast", QT_TRANSLATE_NOOP("WidgetMediaSettings", "Contrast:"),
                                         "widgetContrast", "verticalLayoutContrast"));
    m_hue = addSlider(
        addPictureRow("labelHue", QT_TRANSLATE_NOOP("WidgetMediaSettings", "Hue:"), "widgetHue", "verticalLayoutHue"));
    m_saturation = addSlider(addPictureRow("labelSaturation", QT_TRANSLATE_NOOP("WidgetMediaSettings", "Saturation:"),
                                           "widgetSaturation", "verticalLayoutSaturation"));
}

void CMediaSettingsWidget::setSpeed(double speed)
{
    // Starts from "Usual" so that an unlisted speed lands there: with 2 selected, setSpeed(3.0)
    // moves the list to index 1 and signalSpeedChanged reports 1.
    int index = 1;
    if (qFuzzyCompare(speed, 0.5))
        index = 0;
    else if (qFuzzyCompare(speed, 1.5))
        index = 2;
    else if (qFuzzyCompare(speed, 2.0))
        index = 3;
    m_comboBoxSpeed->setCurrentIndex(index);
}

void CMediaSettingsWidget::setBrightness(int value)
{
    m_brightness->setValue(value);
}

void CMediaSettingsWidget::setContrast(int value)
{
    m_contrast->setValue(value);
}

void CMediaSettingsWidget::setHue(int value)
{
    m_hue->setValue(value);
}

void CMediaSettingsWidget::setSaturation(int value)
{
    m_saturation->setValue(value);
}

void CMediaSettingsWidget::slotComboBoxSpeedCurrentIndexChanged(int index)
{
    // An index without an entry, such as -1 for no selection, has no data and would be reported as
    // 0.
    emit signalSpeedChanged(m_comboBoxSpeed->itemData(index).toDouble());
}

} // namespace OXTGui
