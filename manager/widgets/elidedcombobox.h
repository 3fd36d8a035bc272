#pragma once

// A combo box that a layout may make narrower than its longest entry, down
// to a few characters: the shown text then ends in "…" and the tooltip
// holds it whole (QComboBox itself would cut it off).

#include <QComboBox>

namespace OXTGui {

class CElidedComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit CElidedComboBox(QWidget *parent = nullptr);

    // The text as it is painted in the box's current width.
    QString shownText() const;
    QSize minimumSizeHint() const override;
    void setMinimumCharacters(int characters) { m_minimumCharacters = characters; updateGeometry(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect textRect() const;
    void updateToolTip();

    int m_minimumCharacters = 8;
};

} // namespace OXTGui
