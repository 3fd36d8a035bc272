#pragma once

#include <QDateTime>
#include <QUuid>

#include "widgets/managerdialog.h"

class QCheckBox;
class QDateTimeEdit;

namespace OXTGui {

// The clock of one device: a date and time (01.01.2000 to 31.12.2031), the
// "Set" button that puts the local time in, and the automatic summer time
// switch. It sends nothing; the opener presets it, runs exec() and compares.
class CFormSetTime : public CManagerSavedGeometryDialog
{
    Q_OBJECT

public:
    CFormSetTime(const QUuid &connectionGuid, const QUuid &deviceGuid, QWidget *parent = nullptr,
                 Qt::WindowFlags flags = Qt::WindowFlags());
    ~CFormSetTime() override;

    QDateTime getDateTime() const;
    // Out-of-range times are held at the nearer end; an invalid one changes nothing.
    void setDateTime(const QDateTime &dateTime);
    bool isAutomaticTimeConversion() const;
    void setAutomaticTimeConversion(bool on);
    void setAutomaticTimeConversionEnabled(bool enable);

    QString formName() const override { return QStringLiteral("FormSetTime"); }

public slots:
    void slotSetTime();
    void slotConnectionSystemDeinitialized(const QUuid &connectionGuid);
    void slotConnectionDeletedDevice(const QUuid &connectionGuid, const QUuid &deviceGuid);

private:
    QUuid m_connectionGuid;
    QUuid m_deviceGuid;
    QDateTimeEdit *m_dateTime = nullptr;
    QCheckBox *m_automaticConversion = nullptr;
};

} // namespace OXTGui
