#pragma once

#include <QObject>

class QAbstractSpinBox;
class QWidget;

namespace OXTGui {

// Keeps what the operator typed into a dialog's spin boxes when it is out of
// their range, instead of the spin box quietly going back to its last value:
// leaving such a box or hiding its page keeps the typed text, Enter in it and
// the dialog's OK (through check) say why it is refused and put the focus
// back on it. A key that would take the number past the box's maximum, which
// the box drops, shows the range in a tool tip beside the box.
class CSpinBoxRangeGuard : public QObject
{
    Q_OBJECT

public:
    // Watches every spin box below the dialog; call again after adding
    // editors (a box already watched is watched once).
    static void watch(QWidget *dialog);
    // For the dialog's OK, before it reads a value: false, after the
    // warning, when an enabled spin box below the dialog holds text out of
    // its range; that box is brought forward (its tab page too), its text
    // selected and focused.
    static bool check(QWidget *dialog);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit CSpinBoxRangeGuard(QWidget *dialog);
    static void refuse(QAbstractSpinBox *box);
};

} // namespace OXTGui
