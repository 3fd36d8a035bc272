#pragma once

#include "widgets/managerdialog.h"

class QTextEdit;

namespace OXTGui {

// "Report about error": how to report a program error to the maker's support
// and which program version to quote.
class CFormReport : public CManagerSavedGeometryDialog
{
    Q_OBJECT

public:
    explicit CFormReport(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    QString formName() const override { return QStringLiteral("Report about error"); }

    // The support contacts, fixed when the program is built.
    static QString supportPhone();
    static QString supportEmail();
    static QString programVersion() { return QStringLiteral("3.0.153.1"); }
    // The whole text the window shows.
    static QString reportText();

private:
    QTextEdit *m_textEdit = nullptr;
};

} // namespace OXTGui
