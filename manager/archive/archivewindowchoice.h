#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QString>
#include <QUuid>

#include "archive/archiverequests.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QRadioButton;
class QSplitter;
class QStandardItem;
class QStandardItemModel;

namespace OXTCore {
class COXTSubdivision;
} // namespace OXTCore

namespace OXTGui {

class CChannelsChart;
class CTableSizeSelector;
class CTreeComboBox;

// The widgets of the choice, built by the window.
struct SArchiveChoiceWidgets
{
    QComboBox *serverConnection = nullptr;
    CTreeComboBox *subdivision = nullptr;
    QRadioButton *standardInterval = nullptr;
    QComboBox *standardIntervalCombo = nullptr;
    QRadioButton *customInterval = nullptr;
    QDateEdit *intervalFrom = nullptr;
    QDateEdit *intervalTo = nullptr;
    QComboBox *shiftStart = nullptr;
    QComboBox *shiftDuration = nullptr;
    QLabel *shiftLabel = nullptr;
    // The grid's contents, whose size the splitter factors are taken of.
    QWidget *chartsContents = nullptr;
};

// The charts of the shown days and the splitters they sit in.
struct SArchiveChartsLayout
{
    QList<CChannelsChart *> charts;
    CTableSizeSelector *tableSizeSelector = nullptr;
    QSplitter *gridSplitter = nullptr;
    QList<QSplitter *> rowSplitters;
};

// What the choice asks of the window it belongs to.
class IArchiveWindowChoiceOwner
{
public:
    virtual ~IArchiveWindowChoiceOwner() = default;

    // The window's INI file (the dialog geometry lives there too).
    virtual QString choiceSettingsPath() const = 0;
    // The days shown, and whether the shift moves them (one day chosen in the
    // codes tree, its charts drawn).
    virtual const SArchiveChannelsRequest &shownChannelsRequest() const = 0;
    virtual bool shiftMovesShownDays() const = 0;
    virtual bool archiveHasDataOn(const QUuid &deviceGuid, const QDate &date) const = 0;
    // The shown days moved by the shift: asked again when a day came in,
    // drawn again from what the window holds otherwise.
    virtual void showShiftedDays(const SArchiveChannelsRequest &request, bool ask) = 0;
    virtual SArchiveChartsLayout chartsLayout() const = 0;
};

// The archive window's choice of what to show: its settings file, the
// server connection and subdivision combos, the interval of dates and the
// shift, and the charts' display state kept per device. The window's slots
// call it; a new subdivision chosen comes back as signalSubdivisionChanged.
class CArchiveWindowChoice : public QObject
{
    Q_OBJECT

public:
    CArchiveWindowChoice(IArchiveWindowChoiceOwner &owner, const SArchiveChoiceWidgets &widgets);
    ~CArchiveWindowChoice() override;

    QStandardItemModel *subdivisionModel() const { return m_subdivisionModel; }

    // While the settings load, the widget changes neither save nor ask.
    bool isLoadingSettings() const { return m_loadingSettings; }
    void setLoadingSettings(bool loading) { m_loadingSettings = loading; }
    // The custom interval was applied by OK and not edited since.
    bool isCustomIntervalApplied() const { return m_customIntervalApplied; }
    void setCustomIntervalApplied(bool applied) { m_customIntervalApplied = applied; }
    int subdivisionIndex() const;

    // The window's INI file (the dialog geometry lives there too).
    QString getSettingsPath() const;
    // Interval and shift.
    void getDateInterval(QDate &from, QDate &to) const;
    static QString hourText(qint8 hour);
    // A window end that falls on midnight ends at 23:59:59.999 of the day before.
    static QDateTime shiftWindowEnd(const QDateTime &begin, int hours);
    void updateShiftLabel();
    // Server connection and subdivision choice.
    void fillServerConnectionCombo();
    void fillSubdivisionCombo();
    bool findSubdivisionIndex(const QUuid &guid, QModelIndex &index, QStandardItem *parent = nullptr) const;
    static void collectSubdivisionGuids(OXTCore::COXTSubdivision *subdivision, QList<QUuid> &guids,
                                        const QUuid &chosenGuid, bool inside);
    // The chosen subdivision and those under it, in the current connection's
    // directory; empty for "All".
    QList<QUuid> chosenSubdivisionGuids() const;
    void refreshSubdivisionCombo();
    // The GUID of the current server connection item; null for "No available
    // server connections".
    QUuid currentConnectionGuid() const;
    void applyShiftToRequest();
    void saveChartsDisplayState();
    void shiftHours(int &startHour, int &durationHours) const;
    // The settings group of the current server connection.
    QString connectionSettingsGroup() const;
    // Refills the subdivision combo without signalling the new choice.
    void refillSubdivisionComboQuietly();

signals:
    void signalSubdivisionChanged(int index);

private:
    void addSubdivisionItem(OXTCore::COXTSubdivision *subdivision, QStandardItem *parent);

    IArchiveWindowChoiceOwner &m_owner;
    SArchiveChoiceWidgets m_widgets;
    QStandardItemModel *m_subdivisionModel = nullptr;
    // Set while the combo is refilled: its index changes are not a choice.
    bool m_subdivisionRefilling = false;
    bool m_loadingSettings = false;
    bool m_customIntervalApplied = false;
};

} // namespace OXTGui
