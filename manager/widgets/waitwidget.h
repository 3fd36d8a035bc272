#pragma once

#include <QWidget>

class QLabel;

namespace OXTGui {

// The translucent panel a waiting dialog lays over itself, with one centred
// line of text.
class CWaitWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CWaitWidget(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    void setText(const QString &text);
    QString text() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setupForm();

    QLabel *m_labelText = nullptr;
    QWidget *m_background = nullptr;
};

} // namespace OXTGui
