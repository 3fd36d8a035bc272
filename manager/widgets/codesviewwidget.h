#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace OXTGui {

// The labels of one codes-tree row, built in code.
struct SWidgetCodesViewUi
{
    QVBoxLayout *verticalLayout = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QLabel *labelIconLeftTop = nullptr;
    QLabel *labelTextLeftTop = nullptr;
    QLabel *labelIconRightTop1 = nullptr;
    QLabel *labelTextRightTop1 = nullptr;
    QLabel *labelRightTopStar = nullptr;
    QLabel *labelIconRightTop2 = nullptr;
    QLabel *labelTextRightTop2 = nullptr;
    QLabel *labelIconBottom1 = nullptr;
    QLabel *labelTextBottom1 = nullptr;
    QLabel *labelBottomStar1 = nullptr;
    QLabel *labelIconBottom2 = nullptr;
    QLabel *labelTextBottom2 = nullptr;
    QLabel *labelBottomStar2 = nullptr;
    QLabel *labelIconBottom3 = nullptr;
    QLabel *labelTextBottom3 = nullptr;

    void setupUi(QWidget *widget);
    void retranslateUi(QWidget *widget);
};

// The passive panel a codes tree puts into a row: two rows of text labels,
// each with an icon label in front and "/" separators between neighbours.
// The code building the row picks what shows and sets the texts:
//
//     auto *panel = new CCodesViewWidget;
//     panel->setElementVisible(0, false);
//     panel->setLabelsByCodeType(6, brigadeName);
//     panel->adjustSize();
//     tree->setIndexWidget(index, panel);
//
// Elements by index: 0-5 the icon labels (left top, right top 1 and 2,
// bottom 1 to 3), 6-11 the text labels in the same order, 12-14 the
// separators (right top, bottom 1 and 2).
class CCodesViewWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CCodesViewWidget(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CCodesViewWidget() override;

    // Text of element 6 to 11; any other index does nothing.
    void setLabelsByCodeType(int index, const QString &text);
    // Shows or hides element 0 to 14; any other index does nothing.
    void setElementVisible(int index, bool visible);
    // Element 0 to 14, null for any other index.
    QLabel *element(int index) const;

private:
    SWidgetCodesViewUi *ui;
};

} // namespace OXTGui
