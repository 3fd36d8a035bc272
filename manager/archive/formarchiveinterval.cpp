// The interval of dates and the shift: standard intervals relative to today,
// custom dates kept in order, the slots that save the choice and ask for the
// codes of the new interval, and the shift label.
#include "formarchive.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QRadioButton>

#include "archive/dbarchiveinfo.h"
#include "archive/formarchiveui.h"

namespace OXTGui {

// Turns a choice of interval into dates and passes it on. A numbered standard interval becomes a
// pair of dates here, while the custom edits push each other so that the start does not pass the
// end. The interval slots save through slotFinished and ask for codes through codesTree, and the
// asking is skipped while settings load. The custom-applied flag links the date edits, which clear
// it, with the OK slot, which sets it.
void getStandardIntervalDates(uint index, QDate &from, QDate &to)
{
    getStandardIntervalDates(index, QDate::currentDate(), from, to);
}

// Takes today as a parameter, so the result depends only on the arguments. An index above 8 leaves
// both dates as the caller passed them.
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
        // Qt counts Monday as 1, so Wednesday 15 May 2024 goes back 2 days to Monday the 13th and
        // ends on Sunday the 19th.
        from = today.addDays(-(today.dayOfWeek() - 1));
        to = from.addDays(6);
        break;
    case 3:
        // From the same Wednesday, 9 days back is Monday 6 May and 3 days back is Sunday 12 May.
        from = today.addDays(-(today.dayOfWeek() + 6));
        to = today.addDays(-today.dayOfWeek());
        break;
    case 4:
        from = today.addDays(-(today.day() - 1));
        to = from.addDays(today.daysInMonth() - 1);
        break;
    case 5:
        // Going back by the day number lands on the last day of the previous month: 15 May gives
        // 30 April, then 29 days back gives 1 April. The end comes first because its month length
        // fixes the start.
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
        // Null dates stand for no bounds, so a caller must test isValid before calculating with
        // them.
        from = QDate();
        to = QDate();
        break;
    default:
        break;
    }
}

void CFormArchive::slotDateEditDateIntervalFromDateChanged(const QDate &date)
{
    intervalChoice->setCustomIntervalApplied(false);
    if (date > ui->dateEditDateIntervalTo->date())
        ui->dateEditDateIntervalTo->setDate(date);
}

void CFormArchive::slotDateEditDateIntervalToDateChanged(const QDate &date)
{
    // Editing a date neither saves nor asks; that waits for slotEditDateIntervalOK, which acts
    // only while this flag is off.
    intervalChoice->setCustomIntervalApplied(false);
    if (date < ui->dateEditDateIntervalFrom->date())
        ui->dateEditDateIntervalFrom->setDate(date);
}

void CFormArchive::slotDateIntervalStandardComboCurrentIndexChanged(int)
{
    if (!intervalChoice->isLoadingSettings())
        slotFinished();
    ui->radioButtonDateIntevalCustom->setChecked(false);
    ui->radioButtonDateIntervalStandard->setChecked(true);
    if (!intervalChoice->isLoadingSettings())
        codesTree.requestArchiveCodes(false);
}

void CFormArchive::slotRadioButtonDataIntervalStandardToggled(bool checked)
{
    if (checked && !intervalChoice->isLoadingSettings())
        codesTree.requestArchiveCodes(false);
}

void CFormArchive::slotRadioButtonDataIntervalCustomToggled(bool checked)
{
    // Saves on both switching on and switching off, but asks for codes only when switched on.
    if (!intervalChoice->isLoadingSettings())
        slotFinished();
    if (checked && !intervalChoice->isLoadingSettings())
        codesTree.requestArchiveCodes(false);
}

void CFormArchive::slotEditDateIntervalOK()
{
    slotFinished();
    ui->radioButtonDateIntevalCustom->setChecked(true);
    ui->radioButtonDateIntervalStandard->setChecked(false);
    if (intervalChoice->isCustomIntervalApplied())
        return;
    if (ui->dateEditDateIntervalFrom->date() > ui->dateEditDateIntervalTo->date()) {
        intervalChoice->setCustomIntervalApplied(true);
        ui->dateEditDateIntervalFrom->setDate(ui->dateEditDateIntervalTo->date());
    }
    // Set after the date correction, because setDate can run the start date's slot, which clears
    // the flag.
    intervalChoice->setCustomIntervalApplied(true);
    if (!intervalChoice->isLoadingSettings())
        codesTree.requestArchiveCodes(false);
}

void CFormArchive::slotStartShiftComboCurrentIndexChanged(int)
{
    intervalChoice->updateShiftLabel();
    intervalChoice->applyShiftToRequest();
}

void CFormArchive::slotDurationShiftComboCurrentIndexChanged(int)
{
    intervalChoice->updateShiftLabel();
    intervalChoice->applyShiftToRequest();
}

QString CFormArchive::choiceSettingsPath() const
{
    return settingsPath();
}

bool CFormArchive::shiftMovesShownDays() const
{
    return archiveDisplay->shiftWindowShown() && !chartGrid.charts().isEmpty();
}

bool CFormArchive::archiveHasDataOn(const QUuid &deviceGuid, const QDate &date) const
{
    OXTCore::COXTDBKVT80ArchiveCodesInfo *info = codesTree.codesInfos().value(deviceGuid, nullptr);
    // A device without loaded codes counts as having no data.
    return info && info->getDateItem(date);
}

void CFormArchive::showShiftedDays(const SArchiveChannelsRequest &request, bool ask)
{
    archiveDisplay->shownRequest() = request;
    if (ask)
        archiveDisplay->requestArchiveChannels(false);
    else
        archiveDisplay->buildArchiveDisplay(archiveDisplay->keptChannelsInfo(), false, false, {0});
}

SArchiveChartsLayout CFormArchive::chartsLayout() const
{
    return {chartGrid.charts(), chartGrid.sizeSelector(), chartGrid.gridSplitter(), chartGrid.rowSplitters()};
}

} // namespace OXTGui
