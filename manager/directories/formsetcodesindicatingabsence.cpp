/*
 * Lets the user edit the codes that mark a field, cluster or well as absent, as one line of text
 * separated by semicolons. The static editCodes runs the whole course: it fills the dialog, waits
 * for it, and sends the list only if it differs from the current one. accept refuses a code that
 * an existing object of the same kind already uses. Both steps read the directory through a
 * short-lived reader, which is gone before a message box opens or anything is sent.
 */
#include "formsetcodesindicatingabsence.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "connectionholder.h"
#include "directories/directoryaccess.h"
#include "model/geoobjectsholder.h"
#include "model/messagefactory.h"
#include "widgets/screenfit.h"

namespace OXTGui {

namespace {

// The directories window passes OXTCore::KVT80CodeField and its cluster and well counterparts as
// the kind, so these values must equal them. The same number also goes into the message to the
// service.
constexpr int kFieldCodes = 2;
constexpr int kClusterCodes = 3;
constexpr int kWellCodes = 4;

QString dialogText(const char *text)
{
    return QCoreApplication::translate("DialogSetCodesIndicatingAbsence", text);
}

// Expects a holder that is not null; an unknown kind gives an empty list.
QStringList mirroredCodes(const OXTCore::COXTGeoObjectsHolder *holder, int codeKind)
{
    switch (codeKind) {
    case kFieldCodes: return holder->codesIndicatingAbsenceOfField();
    case kClusterCodes: return holder->codesIndicatingAbsenceOfCluster();
    case kWellCodes: return holder->codesIndicatingAbsenceOfWell();
    default: return {};
    }
}

} // namespace

CFormSetCodesIndicatingAbsence::CFormSetCodesIndicatingAbsence(const QUuid &connectionGuid, int codeKind,
                                                               QWidget *parent, Qt::WindowFlags flags)
    : CManagerSavedGeometryDialog(parent, flags)
    , m_connectionGuid(connectionGuid)
    , m_codeKind(codeKind)
{
    setObjectName(QStringLiteral("DialogSetCodesIndicatingAbsence"));
    setWindowTitle(dialogText("Set codes"));
    auto *label = new QLabel(dialogText("Codes:"), this);
    label->setObjectName(QStringLiteral("labelCodes"));
    m_codes = new QLineEdit(this);
    m_codes->setObjectName(QStringLiteral("lineEditCodes"));
    auto *row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->addWidget(label);
    row->addWidget(m_codes);
    auto *ok = new QPushButton(dialogText("OK"), this);
    ok->setObjectName(QStringLiteral("pushButtonOK"));
    // Enter in the edit line works as OK and so runs the check in accept.
    ok->setDefault(true);
    auto *cancel = new QPushButton(dialogText("Cancel"), this);
    cancel->setObjectName(QStringLiteral("pushButtonCancel"));
    connect(ok, &QPushButton::clicked, this, &CFormSetCodesIndicatingAbsence::accept);
    connect(cancel, &QPushButton::clicked, this, &CFormSetCodesIndicatingAbsence::reject);
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout_2"));
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->addLayout(row);
    layout->addLayout(buttons);
    resizeWithinScreen(this, QSize(250, 71));
    // Minimum and maximum height are both 71, so the dialog can only be stretched in width, which
    // helps with long lists.
    setMinimumSize(0, 71);
    setMaximumSize(QWIDGETSIZE_MAX, 71);

    // Connected for the lifetime of the dialog, so that losing the connection closes it even while
    // exec is running.
    connect(OXTClient::CClientConnectionHolder::instance(),
            &OXTClient::CClientConnectionHolder::signalConnectionSystemDeinitialized, this,
            &CFormSetCodesIndicatingAbsence::slotConnectionSystemDeinitialized);
}

QString CFormSetCodesIndicatingAbsence::formName() const
{
    return QStringLiteral("FormSetCodesIndicatingAbsence");
}

// Splits at semicolons, trims each part and drops empty and repeated ones, keeping the first
// occurrence in order. "0; -1;;0" gives "0" and "-1"; an empty text gives an empty list.
QStringList CFormSetCodesIndicatingAbsence::parseCodes(const QString &text)
{
    QStringList codes;
    for (const QString &part : text.trimmed().split(QLatin1Char(';'))) {
        const QString code = part.trimmed();
        if (!code.isEmpty() && !codes.contains(code))
            codes.append(code);
    }
    return codes;
}

// Produces text that parseCodes turns back into the same list, provided the codes are trimmed,
// unique and free of semicolons.
QString CFormSetCodesIndicatingAbsence::joinCodes(const QStringList &codes)
{
    return codes.join(QStringLiteral("; "));
}

void CFormSetCodesIndicatingAbsence::setCodes(const QStringList &codes)
{
    m_codes->setText(joinCodes(codes));
}

QStringList CFormSetCodesIndicatingAbsence::codes() const
{
    return parseCodes(m_codes->text());
}

// Checks the entries and closes the dialog only if none clashes. An empty list has nothing to
// clash and is accepted, which clears the codes.
void CFormSetCodesIndicatingAbsence::accept()
{
    const QStringList entries = codes();
    QString refusal;
    {
        CDirectoryReader reader(m_connectionGuid);
        const OXTCore::COXTGeoObjectsHolder *holder = reader.geoObjectsHolder();
        // Without a directory the codes cannot be checked, so the dialog stays open.
        if (!holder)
            return;
        for (const QString &code : entries) {
            bool taken = false;
            switch (m_codeKind) {
            case kFieldCodes:
                taken = holder->findFieldByCode(code);
                if (taken)
                    refusal = QObject::tr("You can not use code '%1' to indicate the absence of field, because there is field with this code.", "FormSetCodesIndicatingAbsence");
                break;
            case kClusterCodes:
                taken = holder->findClusterByCode(code);
                if (taken)
                    refusal = QObject::tr("You can not use code '%1' to indicate the absence of cluster, because there is cluster with this code.", "FormSetCodesIndicatingAbsence");
                break;
            case kWellCodes:
                taken = holder->findWellByCode(code);
                if (taken)
                    refusal = QObject::tr("You can not use code '%1' to indicate the absence of well, because there is well with this code.", "FormSetCodesIndicatingAbsence");
                break;
            default:
                return;
            }
            if (taken) {
                // Puts the code into the text chosen above and stops, so only the first clash is
                // reported.
                refusal = refusal.arg(code);
                break;
            }
        }
    }
    // The box opens only once the mirror's lock is released.
    if (!refusal.isEmpty()) {
        showDirectoryWarning(this, refusal);
        // The whole text is selected, so the user can type a replacement at once.
        m_codes->selectAll();
        m_codes->setFocus();
        return;
    }
    // Shows the cleaned list, the same one that editCodes reads back after exec.
    setCodes(entries);
    CManagerSavedGeometryDialog::accept();
}

// Rejecting ends exec, so editCodes returns false and sends nothing.
void CFormSetCodesIndicatingAbsence::slotConnectionSystemDeinitialized(const QUuid &connectionGuid)
{
    if (connectionGuid == m_connectionGuid)
        reject();
}

// Returns false when the user cancels, when the directory is unavailable or when nothing changed;
// otherwise it returns the result of sending.
bool CFormSetCodesIndicatingAbsence::editCodes(QWidget *parent, const QUuid &connectionGuid, int codeKind,
                                               const QString &shownText)
{
    CFormSetCodesIndicatingAbsence dialog(connectionGuid, codeKind, parent, Qt::WindowCloseButtonHint);
    dialog.setCodes(parseCodes(shownText));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList codes = dialog.codes();
    {
        // Reads the codes again because they may have changed while the dialog was open. The
        // comparison respects order, so turning "0; -1" into "-1; 0" counts as a change and is
        // sent.
        CDirectoryReader reader(connectionGuid);
        const OXTCore::COXTGeoObjectsHolder *holder = reader.geoObjectsHolder();
        if (!holder || mirroredCodes(holder, codeKind) == codes)
            return false;
    }
    return sendToService(connectionGuid, OXTCore::createSetCodesIndicatingAbsenceMessage(quint8(codeKind), codes));
}

} // namespace OXTGui
