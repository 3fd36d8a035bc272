#pragma once

#include <QDialog>

class QLabel;

namespace OXTServerController {

// The tray program's About window: its name in bold and what it is for.
class CFormAbout : public QDialog
{
    Q_OBJECT

public:
    CFormAbout(const QString &name, const QString &description, QWidget *parent = nullptr,
               Qt::WindowFlags flags = Qt::WindowFlags());

private:
    QLabel *m_labelName = nullptr;
    QLabel *m_labelDescription = nullptr;
};

} // namespace OXTServerController
