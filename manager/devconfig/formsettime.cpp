/*
 * Builds a small dialog that edits one device's date and time and hands the result to its opener
 * through getters. The date editor and the check box are the only store of the values, so whatever
 * the setters put in is what the user sees and what the getters return if nothing is touched. The
 * button beside the editor refills it with the current time. Two signals of the shared connection
 * holder reject the dialog once its device or connection is gone.
 */
#include "formsettime.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "connectionholder.h"
#include "devconfig/dialogbuttons.h"
#include "widgets/screenfit.h"

using OXTClient::CClientConnectionHolder;

namespace OXTGui {

namespace {

// Doubles as the dialog's object name and the translation context of its texts, so changing it
// detaches them from their translations. It is separate from formName(), which returns
// "FormSetTime".
const char *const Form = "DialogSetTime";

QString formText(const char *text)
{
    return QCoreApplication::translate(Form, text);
}

} // namespace

CFormSetTime::CFormSetTime(const QUuid &connectionGuid, const QUuid &deviceGuid, QWidget *parent,
                           Qt::WindowFlags flags)
    : CManagerSavedGeometryDialog(parent, flags), m_connectionGuid(connectionGuid), m_deviceGuid(deviceGuid)
{
    setObjectName(QLatin1String(Form));
    setWindowTitle(formText("Set time"));
    resizeWithinScreen(this, QSize(308, 97));
    setFixedHeight(97);
    auto *outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout"));
    auto *top = new QHBoxLayout;
    top->setObjectName(QStringLiteral("horizontalLayout"));
    auto *rows = new QFormLayout;
    rows->setObjectName(QStringLiteral("formLayout"));
    auto *label = new QLabel(formText("Date and time:"), this);
    label->setObjectName(QStringLiteral("labelDateTime"));
    m_dateTime = new QDateTimeEdit(this);
    m_dateTime->setObjectName(QStringLiteral("dateTimeEdit"));
    // The format string is itself translated, so a language can reorder the date fields.
    m_dateTime->setDisplayFormat(formText("dd.MM.yyyy HH:mm:ss"));
    // Both ends are local time, like the value slotSetTime() puts in. The editor clamps to them: a
    // preset of 05.03.2040 becomes 31.12.2031 23:59:59, and getDateTime() cannot return anything
    // outside.
    m_dateTime->setDateTimeRange(QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0), Qt::LocalTime),
                                 QDateTime(QDate(2031, 12, 31), QTime(23, 59, 59), Qt::LocalTime));
    m_dateTime->setDateTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0), Qt::LocalTime));
    m_dateTime->setCurrentSection(QDateTimeEdit::DaySection);
    m_dateTime->setCalendarPopup(true);
    rows->addRow(label, m_dateTime);
    top->addLayout(rows);
    auto *set = new QPushButton(formText("Set"), this);
    set->setObjectName(QStringLiteral("pushButtonSet"));
    // 75 pixels, or what a longer translation needs.
    set->setFixedWidth(qMax(75, set->sizeHint().width()));
    top->addWidget(set);
    outer->addLayout(top);
    m_automaticConversion = new QCheckBox(formText("Automatic time conversation"), this);
    m_automaticConversion->setObjectName(QStringLiteral("checkBoxAutomaticTimeConversation"));
    outer->addWidget(m_automaticConversion);
    const SDialogButtons buttons = dialogButtons(this, Form, "horizontalLayout_2", "pushButtonOk");
    outer->addLayout(buttons.layout);
    // dialogButtons() has to run before this, because its two buttons end the tab chain.
    setTabOrder(m_dateTime, set);
    setTabOrder(set, m_automaticConversion);
    setTabOrder(m_automaticConversion, buttons.ok);
    setTabOrder(buttons.ok, buttons.cancel);
    connect(set, &QPushButton::clicked, this, &CFormSetTime::slotSetTime);
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    // The holder signals for every connection, so both slots compare guids before they act.
    connect(holder, &CClientConnectionHolder::signalConnectionSystemDeinitialized, this,
            &CFormSetTime::slotConnectionSystemDeinitialized);
    connect(holder, &CClientConnectionHolder::signalConnectionDeletedDevice, this,
            &CFormSetTime::slotConnectionDeletedDevice);
}

CFormSetTime::~CFormSetTime() = default;

QDateTime CFormSetTime::getDateTime() const
{
    return m_dateTime->dateTime();
}

void CFormSetTime::setDateTime(const QDateTime &dateTime)
{
    if (dateTime.isValid())
        m_dateTime->setDateTime(dateTime);
}

bool CFormSetTime::isAutomaticTimeConversion() const
{
    return m_automaticConversion->isChecked();
}

void CFormSetTime::setAutomaticTimeConversion(bool on)
{
    m_automaticConversion->setChecked(on);
}

void CFormSetTime::setAutomaticTimeConversionEnabled(bool enable)
{
    m_automaticConversion->setEnabled(enable);
}

void CFormSetTime::slotSetTime()
{
    m_dateTime->setDateTime(QDateTime::currentDateTime());
}

void CFormSetTime::slotConnectionSystemDeinitialized(const QUuid &connectionGuid)
{
    if (connectionGuid == m_connectionGuid)
        reject();
}

void CFormSetTime::slotConnectionDeletedDevice(const QUuid &connectionGuid, const QUuid &deviceGuid)
{
    // Both guids must match; deleting another device of the same connection leaves the dialog
    // open.
    if (connectionGuid == m_connectionGuid && deviceGuid == m_deviceGuid)
        reject();
}

} // namespace OXTGui
