// The interval of dates and the shift: standard intervals relative to today,
// custom dates kept in order, the slots that save the choice and ask for the
// codes of the new interval, and the shift label.
#include "formarchive.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QRadioButton>

#include "archive/formarchiveui.h"

namespace OXTGui {

void getStandardIntervalDates(uint index, QDate &from, QDate &to)
{
    getStandardIntervalDates(index, QDate::currentDate(), from, to);
}

void getStandardIntervalDates(uint index, const QDate &today, QDate &from, QDate &to)
{
    switch (index) {
    case 0:
        from = today;
        to = today;
        break;
    case 1:
        from = today.addDays(-1);
        to = from;
        break;
    case 2:
        from = today.addDays(-(today.dayOfWeek() - 1));
        to = from.addDays(6);
        break;
    case 3:
        from = today.addDays(-(today.dayOfWeek() + 6));
        to = today.addDays(-today.dayOfWeek());
        break;
    case 4:
        from = today.addDays(-(today.day() - 1));
        to = from.addDays(today.daysInMonth() - 1);
        break;
    case 5:
        to = today.addDays(-today.day());
        from = to.addDays(-(to.day() - 1));
        break;
    case 6:
        from = today.addDays(-(today.dayOfYear() - 1));
        to = from.addDays(today.daysInYear() - 1);
        break;
    case 7:
        to = today.addDays(-today.dayOfYear());
        from = to.addDays(-(to.daysInYear() - 1));
        break;
    case 8:
        from = QDate();
        to = QDate();
        break;
    default:
        break;
    }
}

void CArchiveWindowChoice::getDateInterval(QDate &from, QDate &to) const
{
    if (w.ui->radioButtonDateIntervalStandard->isChecked())
        getStandardIntervalDates(uint(w.ui->comboBoxDateIntervalStandard->currentData().toInt()), from, to);
    else if (w.ui->radioButtonDateIntevalCustom->isChecked()) {
        from = w.ui->dateEditDateIntervalFrom->date();
        to = w.ui->dateEditDateIntervalTo->date();
    }
}

QString CArchiveWindowChoice::hourText(qint8 hour)
{
    if (hour < 0 || hour > 23)
        return QString();
    return QStringLiteral("%1:00").arg(int(hour), 2, 10, QLatin1Char('0'));
}

void CArchiveWindowChoice::updateShiftLabel()
{
    const uint start = w.ui->comboBoxStartShift->currentData().toUInt();
    const uint duration = w.ui->comboBoxDurationShift->currentData().toUInt();
    const quint8 end = quint8((start + duration) % 24);
    w.ui->labelShift->setText(QObject::tr("Shift ", "FormArchive") + w.ui->comboBoxStartShift->currentText() +
                            QStringLiteral(" - ") + hourText(qint8(end)) + QObject::tr(" hours", "FormArchive"));
}

void CFormArchive::slotDateEditDateIntervalFromDateChanged(const QDate &date)
{
    customIntervalApplied = false;
    if (date > ui->dateEditDateIntervalTo->date())
        ui->dateEditDateIntervalTo->setDate(date);
}

void CFormArchive::slotDateEditDateIntervalToDateChanged(const QDate &date)
{
    customIntervalApplied = false;
    if (date < ui->dateEditDateIntervalFrom->date())
        ui->dateEditDateIntervalFrom->setDate(date);
}

void CFormArchive::slotDateIntervalStandardComboCurrentIndexChanged(int)
{
    if (!settingsLoading)
        slotFinished();
    ui->radioButtonDateIntevalCustom->setChecked(false);
    ui->radioButtonDateIntervalStandard->setChecked(true);
    if (!settingsLoading)
        codesTree.requestArchiveCodes(false);
}

void CFormArchive::slotRadioButtonDataIntervalStandardToggled(bool checked)
{
    if (checked && !settingsLoading)
        codesTree.requestArchiveCodes(false);
}

void CFormArchive::slotRadioButtonDataIntervalCustomToggled(bool checked)
{
    if (!settingsLoading)
        slotFinished();
    if (checked && !settingsLoading)
        codesTree.requestArchiveCodes(false);
}

void CFormArchive::slotEditDateIntervalOK()
{
    slotFinished();
    ui->radioButtonDateIntevalCustom->setChecked(true);
    ui->radioButtonDateIntervalStandard->setChecked(false);
    if (customIntervalApplied)
        return;
    if (ui->dateEditDateIntervalFrom->date() > ui->dateEditDateIntervalTo->date()) {
        customIntervalApplied = true;
        ui->dateEditDateIntervalFrom->setDate(ui->dateEditDateIntervalTo->date());
    }
    customIntervalApplied = true;
    if (!settingsLoading)
        codesTree.requestArchiveCodes(false);
}

void CFormArchive::slotStartShiftComboCurrentIndexChanged(int)
{
    intervalChoice.updateShiftLabel();
    intervalChoice.applyShiftToRequest();
}

void CFormArchive::slotDurationShiftComboCurrentIndexChanged(int)
{
    intervalChoice.updateShiftLabel();
    intervalChoice.applyShiftToRequest();
}

} // namespace OXTGui
