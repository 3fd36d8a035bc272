#pragma once

#include <QDate>
#include <QList>
#include <QModelIndex>
#include <QString>
#include <QUuid>

class QStandardItem;

namespace OXTCore {
class COXTSubdivision;
} // namespace OXTCore

namespace OXTGui {

class CFormArchive;

// The archive window's choice of what to show: its settings file, the
// server connection and subdivision combos, the interval of dates and the
// shift, and the charts' display state kept per device. It works on the
// window's widgets and request members; the window's slots call it.
class CArchiveWindowChoice
{
public:
    explicit CArchiveWindowChoice(CFormArchive &owner)
        : w(owner)
    {
    }

    // The window's INI file (the dialog geometry lives there too).
    QString getSettingsPath() const;
    // Interval and shift.
    void getDateInterval(QDate &from, QDate &to) const;
    static QString hourText(qint8 hour);
    void updateShiftLabel();
    // Server connection and subdivision choice.
    void fillServerConnectionCombo();
    void fillSubdivisionCombo();
    void addSubdivisionItem(OXTCore::COXTSubdivision *subdivision, QStandardItem *parent);
    bool findSubdivisionIndex(const QUuid &guid, QModelIndex &index, QStandardItem *parent = nullptr) const;
    static void collectSubdivisionGuids(OXTCore::COXTSubdivision *subdivision, QList<QUuid> &guids,
                                        const QUuid &chosenGuid, bool inside);
    void refreshSubdivisionCombo();
    // The GUID of the current server connection item; null for "No available
    // server connections".
    QUuid currentConnectionGuid() const;
    void applyShiftToRequest();
    void saveChartsDisplayState();
    void shiftHours(int &startHour, int &durationHours) const;
    // The settings group of the current server connection.
    QString connectionSettingsGroup() const;
    // Refills the subdivision combo without running its slot.
    void refillSubdivisionComboQuietly();

private:
    CFormArchive &w;
};

} // namespace OXTGui
