#pragma once

#include <QStringList>
#include <QUuid>

#include "widgets/managerdialog.h"

class QLineEdit;

namespace OXTGui {

// One list of the codes that mean "no field", "no cluster" or "no well",
// typed as one line; it refuses a code an object of that kind has.
class CFormSetCodesIndicatingAbsence : public CManagerSavedGeometryDialog
{
    Q_OBJECT

public:
    // Code kinds: 2 field, 3 cluster, 4 well.
    CFormSetCodesIndicatingAbsence(const QUuid &connectionGuid, int codeKind, QWidget *parent = nullptr,
                                   Qt::WindowFlags flags = Qt::WindowFlags());

    void setCodes(const QStringList &codes);
    QStringList codes() const;
    QString formName() const override;

    // The text form of a list: codes split at ";", trimmed, without empty
    // entries and repeats, in first-seen order; written joined by "; ".
    static QStringList parseCodes(const QString &text);
    static QString joinCodes(const QStringList &codes);

    // What the directories window does: runs the dialog on the list it shows
    // and sends the accepted list when it differs from the mirror's. True
    // when a list was sent.
    static bool editCodes(QWidget *parent, const QUuid &connectionGuid, int codeKind, const QString &shownText);

public slots:
    void accept() override;
    void slotConnectionSystemDeinitialized(const QUuid &connectionGuid);

private:
    QUuid m_connectionGuid;
    int m_codeKind = 0;
    QLineEdit *m_codes = nullptr;
};

} // namespace OXTGui
