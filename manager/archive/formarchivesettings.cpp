// The window's own settings file: splitters, productivity thresholds, chart
// marker buttons, and per server connection the interval of dates and the
// shift.
#include "formarchive.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSplitter>

#include "archive/formarchiveui.h"

namespace OXTGui {

namespace {

// Loads and saves the window's state in an INI file. slotLoadSettings restores the window-wide
// groups only while the loading flag is set, then reads the current connection's group, asks for
// codes and clears the flag. slotFinished writes both kinds back, except that the connection's
// group is left alone during a wait. The marker buttons are written apart from these, by
// slotSaveChartSettingsButton. The read helpers return false for an unusable value, and callers
// then keep the widget's state or a fallback.
const char kCodesTreeSplitterGroup[] = "SplitterCodesTreeAndChart";
const char kCodesTreeSplitterKey[] = "SplitterState";
const char kVideoGroup[] = "VideoChartsSplitter";
const char kVideoKey[] = "VideoWidgetrHeightFactor";
const char kEventsSplitterGroup[] = "ChartsEventsSplitter";
const char kEventsSplitterKey[] = "ChartsEventsSplitterState";
const char kProductivityGroup[] = "AnalysisProductivity";
const char kWeightKey[] = "Weight";
const char kDurationKey[] = "Duration";
const char kButtonsGroup[] = "ChartSettingsButton";
// These texts are matched literally against stored files; changing one makes existing values read
// as absent and fall back to the default.
const char kStandardIntervalKey[] = "StandartInterval";
const char kStandardCheckedKey[] = "CheckBoxStandart";
const char kIntervalStartKey[] = "UserIntervalStart";
const char kIntervalEndKey[] = "UserIntervalEnd";
const char kShiftStartKey[] = "ShiftStart";
const char kShiftDurationKey[] = "ShiftDuration";
// The slash already names the group, so this key has to be read while no other group is open.
const char kShowAllWorksKey[] = "CodesTreeSettings/StateShowAllWorksToggle";

constexpr int kSerialNumberInformation = 6;

// A stored value read strictly: absent gives the default, a value that is
// not of the expected kind gives nothing, so that the widget keeps its state.
bool readBool(const QSettings &settings, const char *key, bool defaultValue, bool &value)
{
    const QVariant stored = settings.value(QLatin1String(key));
    if (!stored.isValid()) {
        value = defaultValue;
        return true;
    }
    // An INI file read from disk gives plain text, so the comparison of words below handles the
    // usual case and this branch a value still held as a bool.
    if (stored.type() == QVariant::Bool) {
        value = stored.toBool();
        return true;
    }
    const QString text = stored.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1")) {
        value = true;
        return true;
    }
    if (text == QLatin1String("false") || text == QLatin1String("0")) {
        value = false;
        return true;
    }
    // Any other text, such as "yes", leaves the output untouched.
    return false;
}

bool readUInt(const QSettings &settings, const char *key, uint defaultValue, uint maximum, uint &value)
{
    const QVariant stored = settings.value(QLatin1String(key));
    if (!stored.isValid()) {
        value = defaultValue;
        return true;
    }
    bool ok = false;
    const qlonglong number = stored.toLongLong(&ok);
    // Reading as a signed 64-bit number lets negative values be refused instead of wrapping round.
    // With a maximum of 65535, 65535 passes and 70000 fails.
    if (!ok || number < 0 || quint64(number) > maximum)
        return false;
    value = uint(number);
    return true;
}

bool readDouble(const QSettings &settings, const char *key, double defaultValue, double &value)
{
    const QVariant stored = settings.value(QLatin1String(key));
    if (!stored.isValid()) {
        value = defaultValue;
        return true;
    }
    bool ok = false;
    const double number = stored.toDouble(&ok);
    if (!ok || !qIsFinite(number))
        return false;
    value = number;
    return true;
}

// An absent date becomes today, while an unreadable one returns false and leaves the output alone.
bool readDate(const QSettings &settings, const char *key, QDate &value)
{
    const QVariant stored = settings.value(QLatin1String(key));
    if (!stored.isValid()) {
        value = QDate::currentDate();
        return true;
    }
    // Accepts a stored date value as well as ISO text such as 2024-05-15.
    const QDate date = stored.type() == QVariant::Date ? stored.toDate()
                                                       : QDate::fromString(stored.toString(), Qt::ISODate);
    if (!date.isValid())
        return false;
    value = date;
    return true;
}

// An absent or empty state leaves the splitter's present sizes.
void restoreSplitter(const QSettings &settings, const char *key, QSplitter *splitter)
{
    const QVariant stored = settings.value(QLatin1String(key));
    if (!stored.canConvert<QByteArray>())
        return;
    const QByteArray state = stored.toByteArray();
    if (!state.isEmpty())
        splitter->restoreState(state);
}

// A combo index that names one of its items.
void applyIndex(const QSettings &settings, const char *key, uint defaultValue, QComboBox *combo)
{
    uint index = 0;
    // The limit of 255 keeps the cast to int exact, and the count check refuses an index past the
    // end: 9 is ignored in a combo of nine items. The default passes the same check.
    if (readUInt(settings, key, defaultValue, 255, index) && int(index) < combo->count())
        combo->setCurrentIndex(int(index));
}

// Ties a stored key to a button through a pointer to member, so loading and saving walk one table
// and cannot differ in keys. A new button needs only a new row.
struct SMarkerButton
{
    const char *key;
    QPushButton *SDialogArchiveUi::*button;
    bool defaultValue;
};

// In the order they are read and written.
const SMarkerButton kMarkerButtons[] = {
    {"ShowGridButton", &SDialogArchiveUi::pushButtonShowGrid, true},
    {"ShowHourButton", &SDialogArchiveUi::pushButtonShowHour, false},
    {"ShowDateButton", &SDialogArchiveUi::pushButtonShowDate, true},
    {"ShowGeoButton", &SDialogArchiveUi::pushButtonShowGeo, true},
    {"ShowWorkButton", &SDialogArchiveUi::pushButtonShowWork, true},
    {"ShowWarningButton", &SDialogArchiveUi::pushButtonShowWarning, true},
};

} // namespace

void CFormArchive::slotLoadSettings()
{
    // With the flag off, the base class and the window-wide groups are skipped, and only the
    // connection's part and the steps after it run.
    if (intervalChoice->isLoadingSettings())
        CManagerSavedGeometryDialog::slotLoadSettings();
    QSettings settings(intervalChoice->getSettingsPath(), QSettings::IniFormat);

    if (intervalChoice->isLoadingSettings()) {
        settings.beginGroup(QLatin1String(kCodesTreeSplitterGroup));
        restoreSplitter(settings, kCodesTreeSplitterKey, ui->splitterCodesTreeAndChart);
        settings.endGroup();

        settings.beginGroup(QLatin1String(kVideoGroup));
        double factor = 0.0;
        if (!readDouble(settings, kVideoKey, 0.0, factor))
            factor = 0.0;
        // A factor outside the range is clamped, so 1.7 becomes 1.0 and -0.2 becomes 0.0; an
        // unreadable one has already become 0.0.
        archiveDisplay->setVideoHeightFactor(qBound(0.0, factor, 1.0));
        settings.endGroup();

        settings.beginGroup(QLatin1String(kEventsSplitterGroup));
        restoreSplitter(settings, kEventsSplitterKey, ui->splitterChartAndEvents);
        settings.endGroup();
        // Comes after both restores because a saved splitter state also carries the collapsible
        // setting and would overwrite this one.
        ui->splitterChartAndEvents->setChildrenCollapsible(false);
        ui->splitterCodesTreeAndChart->setChildrenCollapsible(false);

        settings.beginGroup(QLatin1String(kProductivityGroup));
        double weight = archiveDisplay->productivityWeight();
        if (readDouble(settings, kWeightKey, 0.5, weight))
            archiveDisplay->setProductivityWeight(weight);
        uint duration = archiveDisplay->productivityDuration();
        // The maximum of 65535 is what makes the cast to quint16 lossless.
        if (readUInt(settings, kDurationKey, 1200, 65535, duration))
            archiveDisplay->setProductivityDuration(quint16(duration));
        settings.endGroup();

        settings.beginGroup(QLatin1String(kButtonsGroup));
        for (const SMarkerButton &row : kMarkerButtons) {
            bool on = false;
            if (readBool(settings, row.key, row.defaultValue, on))
                (ui->*row.button)->setChecked(on);
        }
        settings.endGroup();
    }

    // The widget changes run the interval and shift slots, which neither save
    // nor ask while the settings load.
    settings.beginGroup(intervalChoice->connectionSettingsGroup());
    applyIndex(settings, kStandardIntervalKey, 0, ui->comboBoxDateIntervalStandard);
    bool standard = true;
    if (readBool(settings, kStandardCheckedKey, true, standard)) {
        ui->radioButtonDateIntervalStandard->setChecked(standard);
        ui->radioButtonDateIntevalCustom->setChecked(!standard);
    }
    QDate date;
    // Setting the start first still lets both stored dates arrive. With the end edit at the 20th
    // and 25 to 28 stored, the start pushes the end to the 25th, then the end moves to the 28th.
    if (readDate(settings, kIntervalStartKey, date))
        ui->dateEditDateIntervalFrom->setDate(date);
    if (readDate(settings, kIntervalEndKey, date))
        ui->dateEditDateIntervalTo->setDate(date);
    applyIndex(settings, kShiftStartKey, 0, ui->comboBoxStartShift);
    // The default index 23 takes effect only if the combo has at least 24 items.
    applyIndex(settings, kShiftDurationKey, 23, ui->comboBoxDurationShift);
    settings.endGroup();

    // Asked once the interval and shift widgets hold their stored values, so the request is not
    // made from a half-restored choice.
    codesTree.requestArchiveCodes(false);

    bool showAllWorks = false;
    if (readBool(settings, kShowAllWorksKey, false, showAllWorks))
        actionShowAllWorks->setChecked(showAllWorks);

    actionExportBrigade->setText(ui->comboBoxTypeOfInformation->currentData().toInt() == kSerialNumberInformation
                                     ? QCoreApplication::translate("Actions", "Export (device)")
                                     : QCoreApplication::translate("Actions", "Export (brigade)"));
    // Cleared last, so that slots run by the changes above still see the loading state; from here
    // on, a changed interval saves and asks.
    intervalChoice->setLoadingSettings(false);
}

void CFormArchive::slotFinished()
{
    CManagerSavedGeometryDialog::slotFinished();
    const QString path = intervalChoice->getSettingsPath();
    // Creates the missing directories of the settings path before the file is opened for writing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings settings(path, QSettings::IniFormat);

    settings.beginGroup(QLatin1String(kCodesTreeSplitterGroup));
    settings.setValue(QLatin1String(kCodesTreeSplitterKey), ui->splitterCodesTreeAndChart->saveState());
    settings.endGroup();
    settings.beginGroup(QLatin1String(kVideoGroup));
    settings.setValue(QLatin1String(kVideoKey), archiveDisplay->videoHeightFactor());
    settings.endGroup();
    settings.beginGroup(QLatin1String(kEventsSplitterGroup));
    settings.setValue(QLatin1String(kEventsSplitterKey), ui->splitterChartAndEvents->saveState());
    settings.endGroup();
    settings.beginGroup(QLatin1String(kProductivityGroup));
    settings.setValue(QLatin1String(kWeightKey), archiveDisplay->productivityWeight());
    settings.setValue(QLatin1String(kDurationKey), int(archiveDisplay->productivityDuration()));
    settings.endGroup();

    // While a request is outstanding the interval on screen is not yet the
    // one shown: keep the stored one.
    if (isWaiting())
        return;

    // Must be the same group and keys that slotLoadSettings reads, so each connection gets its own
    // interval and shift back.
    settings.beginGroup(intervalChoice->connectionSettingsGroup());
    settings.setValue(QLatin1String(kStandardCheckedKey), ui->radioButtonDateIntervalStandard->isChecked());
    settings.setValue(QLatin1String(kStandardIntervalKey), ui->comboBoxDateIntervalStandard->currentIndex());
    settings.setValue(QLatin1String(kIntervalStartKey), ui->dateEditDateIntervalFrom->date());
    settings.setValue(QLatin1String(kIntervalEndKey), ui->dateEditDateIntervalTo->date());
    settings.setValue(QLatin1String(kShiftStartKey), ui->comboBoxStartShift->currentIndex());
    settings.setValue(QLatin1String(kShiftDurationKey), ui->comboBoxDurationShift->currentIndex());
    settings.endGroup();
}

void CFormArchive::slotSaveChartSettingsButton()
{
    // Restoring the buttons changes their checked state; without this return, a save run by such a
    // change would write states not yet restored over the stored ones.
    if (intervalChoice->isLoadingSettings())
        return;
    const QString path = intervalChoice->getSettingsPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(QLatin1String(kButtonsGroup));
    for (const SMarkerButton &row : kMarkerButtons) {
        // While the warning button is forced, its state on screen is not the one to remember, so
        // the state saved by the display is written. The null check covers a call made without a
        // display, and then the button's own state is used.
        const bool forced = ui->*row.button == ui->pushButtonShowWarning && archiveDisplay
                            && archiveDisplay->warningButtonForced();
        const bool on = forced ? archiveDisplay->warningButtonSavedState() : (ui->*row.button)->isChecked();
        settings.setValue(QLatin1String(row.key), on);
    }
    settings.endGroup();
}

} // namespace OXTGui
