/*
 * Builds a read-only window that tells the user how to report a program error. The constructor
 * lays out the text box and the Close button and fills the box once from reportText(), which joins
 * translated sentences with the two support contacts and the program version. The contacts come
 * from macros set at build time, and contactOrUnset() puts words in place of a missing one.
 */
#include "formreport.h"
#include "widgets/screenfit.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#ifndef OXT_SUPPORT_PHONE
#define OXT_SUPPORT_PHONE ""
#endif
#ifndef OXT_SUPPORT_EMAIL
#define OXT_SUPPORT_EMAIL ""
#endif

namespace OXTGui {

namespace {

// A contact the build gave, or the words that say it gave none, in the
// program's language.
QString contactOrUnset(const char *configured)
{
    // The bytes are read as UTF-8, and trimming comes before the test, so a contact made of blanks
    // alone also counts as missing.
    const QString text = QString::fromUtf8(configured).trimmed();
    return text.isEmpty() ? CFormReport::tr("(not configured)", "FormReport") : text;
}

} // namespace

CFormReport::CFormReport(QWidget *parent, Qt::WindowFlags flags)
    : CManagerSavedGeometryDialog(parent, flags)
{
    setObjectName(QStringLiteral("DialogReport"));
    setWindowTitle(QCoreApplication::translate("DialogReport", "Report about error"));
    resizeWithinScreen(this, QSize(400, 300));
    setMinimumSize(300, 200);
    auto *layout = new QVBoxLayout(this);
    m_textEdit = new QTextEdit(this);
    m_textEdit->setObjectName(QStringLiteral("textEdit"));
    m_textEdit->setReadOnly(true);
    // Plain text keeps the line breaks and shows any markup characters in a contact as they are.
    // The text is taken when the window is built, so a later change of language does not reach an
    // open window.
    m_textEdit->setPlainText(reportText());
    layout->addWidget(m_textEdit);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 10, 0, 0);
    row->addStretch();
    auto *close = new QPushButton(QCoreApplication::translate("DialogReport", "Close"), this);
    close->setObjectName(QStringLiteral("pushButtonClose"));
    row->addWidget(close);
    layout->addLayout(row);
    connect(close, &QPushButton::clicked, this, &CFormReport::accept);
}

QString CFormReport::supportPhone()
{
    return contactOrUnset(OXT_SUPPORT_PHONE);
}

QString CFormReport::supportEmail()
{
    return contactOrUnset(OXT_SUPPORT_EMAIL);
}

QString CFormReport::reportText()
{
    return tr("If you noticed a program error, report about it to developers. It will help to eliminate software "
              "failures in the shortest possible time.\n\n It is possible to report about an error the following "
              "methods :\n  1. To call by phone ",
              "FormReport") +
           supportPhone() +
           tr("\n  2. To send the e-mail with the description of the found error to the address ", "FormReport") +
           supportEmail() +
           tr("\n\nIn case of the description of an error do not forget to specify the version of the program and an "
              "operating system installed on the computer. We remind that the version of this program - ",
              "FormReport") +
           programVersion();
}

} // namespace OXTGui
