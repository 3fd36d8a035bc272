/*
 * Builds a two-row panel of fifteen labels and gives access to them by number. The constructor
 * creates them all through setupUi(), which ends by filling in the separators with
 * retranslateUi(); the icon and text labels stay empty until a caller fills them. The one mapping
 * from number to label is in element(), and both setters go through it, so its order and the
 * constants below must change together.
 */
#include "codesviewwidget.h"

#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace OXTGui {

namespace {

// Sizes the array in element() and bounds its index: 0 to 14.
constexpr int kElementCount = 15;
// Both ends of the text range are inclusive, which keeps setLabelsByCodeType() off the icons and
// separators.
constexpr int kFirstText = 6;
constexpr int kLastText = 11;

// The parent owns the label. The object name lets a style sheet or findChild() pick it out.
QLabel *makeLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

} // namespace

void SWidgetCodesViewUi::setupUi(QWidget *widget)
{
    if (widget->objectName().isEmpty())
        widget->setObjectName(QStringLiteral("WidgetCodesView"));
    widget->resize(100, 47);

    QFont large(QStringLiteral("Segoe UI"));
    large.setPointSize(9);
    QFont small(QStringLiteral("Segoe UI"));
    small.setPointSize(7);

    verticalLayout = new QVBoxLayout(widget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(1);
    verticalLayout->setContentsMargins(3, 0, 3, 0);
    // The two rows are made without a parent; addLayout() below hands them to the vertical layout.
    horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout_2 = new QHBoxLayout;
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));

    labelIconLeftTop = makeLabel(widget, "labelIconLeftTop");
    labelIconLeftTop->setFixedSize(16, 16);
    labelTextLeftTop = makeLabel(widget, "labelTextLeftTop");
    labelTextLeftTop->setFont(large);
    labelIconRightTop1 = makeLabel(widget, "labelIconRightTop1");
    labelTextRightTop1 = makeLabel(widget, "labelTextRightTop1");
    labelRightTopStar = makeLabel(widget, "labelRightTopStar");
    labelIconRightTop2 = makeLabel(widget, "labelIconRightTop2");
    labelTextRightTop2 = makeLabel(widget, "labelTextRightTop2");
    labelIconBottom1 = makeLabel(widget, "labelIconBottom1");
    labelTextBottom1 = makeLabel(widget, "labelTextBottom1");
    labelBottomStar1 = makeLabel(widget, "labelBottomStar1");
    labelIconBottom2 = makeLabel(widget, "labelIconBottom2");
    labelTextBottom2 = makeLabel(widget, "labelTextBottom2");
    labelBottomStar2 = makeLabel(widget, "labelBottomStar2");
    labelIconBottom3 = makeLabel(widget, "labelIconBottom3");
    labelTextBottom3 = makeLabel(widget, "labelTextBottom3");
    for (QLabel *icon : {labelIconRightTop1, labelIconRightTop2, labelIconBottom1, labelIconBottom2, labelIconBottom3})
        icon->setFixedSize(12, 12);
    for (QLabel *label : {labelTextRightTop1, labelTextRightTop2, labelTextBottom1, labelTextBottom2, labelTextBottom3,
                          labelRightTopStar, labelBottomStar1, labelBottomStar2})
        label->setFont(small);

    horizontalLayout->addWidget(labelIconLeftTop);
    horizontalLayout->addWidget(labelTextLeftTop);
    // Takes the spare width and so pushes the labels after it to the right edge. Its height of 20
    // under the Minimum policy also keeps this row at least that high when its labels are hidden.
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    horizontalLayout->addWidget(labelIconRightTop1);
    horizontalLayout->addWidget(labelTextRightTop1);
    horizontalLayout->addWidget(labelRightTopStar);
    horizontalLayout->addWidget(labelIconRightTop2);
    horizontalLayout->addWidget(labelTextRightTop2);

    horizontalLayout_2->addWidget(labelIconBottom1);
    horizontalLayout_2->addWidget(labelTextBottom1);
    horizontalLayout_2->addWidget(labelBottomStar1);
    horizontalLayout_2->addWidget(labelIconBottom2);
    horizontalLayout_2->addWidget(labelTextBottom2);
    horizontalLayout_2->addWidget(labelBottomStar2);
    horizontalLayout_2->addWidget(labelIconBottom3);
    horizontalLayout_2->addWidget(labelTextBottom3);
    // Placed last, it keeps the bottom labels packed to the left. With height 0 it does not hold
    // the row open when they are hidden.
    horizontalLayout_2->addItem(new QSpacerItem(40, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    verticalLayout->addLayout(horizontalLayout);
    verticalLayout->addLayout(horizontalLayout_2);
    // Has to come after the separator labels are made, since it writes to them.
    retranslateUi(widget);
}

// Touches just the title and the separators, so calling it again leaves the texts a caller has set
// as they are.
void SWidgetCodesViewUi::retranslateUi(QWidget *widget)
{
    widget->setWindowTitle(QCoreApplication::translate("WidgetCodesView", "Form"));
    const QString separator = QCoreApplication::translate("WidgetCodesView", "/");
    labelRightTopStar->setText(separator);
    labelBottomStar1->setText(separator);
    labelBottomStar2->setText(separator);
}

CCodesViewWidget::CCodesViewWidget(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
    , ui(new SWidgetCodesViewUi)
{
    ui->setupUi(this);
}

CCodesViewWidget::~CCodesViewWidget()
{
    // The labels and layouts are children of the widget and go with it; the struct of pointers to
    // them is a plain object and needs its own delete.
    delete ui;
}

// A label's place in the array is its element number, with an icon's text six places after it: 1
// is labelIconRightTop1 and 7 is labelTextRightTop1.
QLabel *CCodesViewWidget::element(int index) const
{
    if (index < 0 || index >= kElementCount)
        return nullptr;
    QLabel *const elements[kElementCount] = {
        ui->labelIconLeftTop,   ui->labelIconRightTop1, ui->labelIconRightTop2, ui->labelIconBottom1,
        ui->labelIconBottom2,   ui->labelIconBottom3,   ui->labelTextLeftTop,   ui->labelTextRightTop1,
        ui->labelTextRightTop2, ui->labelTextBottom1,   ui->labelTextBottom2,   ui->labelTextBottom3,
        ui->labelRightTopStar,  ui->labelBottomStar1,   ui->labelBottomStar2};
    return elements[index];
}

void CCodesViewWidget::setLabelsByCodeType(int index, const QString &text)
{
    if (index < kFirstText || index > kLastText)
        return;
    // The range check above lies within the one in element(), so the pointer is not null here.
    element(index)->setText(text);
}

// A separator does not follow its neighbours: a caller that hides elements 2 and 8 must hide 12 as
// well, or the slash stays behind.
void CCodesViewWidget::setElementVisible(int index, bool visible)
{
    if (QLabel *label = element(index))
        label->setVisible(visible);
}

} // namespace OXTGui
