// The server connection and subdivision choice, the interval of dates and the
// shift: the connections that may browse the archive, the subdivision tree of
// the chosen one and the codes-tree filter it gives, the dates of a standard
// or custom interval, the shift label and the shift moving the shown days.
#include "archive/archivewindowchoice.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QRadioButton>
#include <QStandardItemModel>

#include "archive/archiveconnections.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "model/stuff.h"
#include "model/system.h"
#include "widgets/treecombobox.h"

namespace OXTGui {

namespace {

using OXTClient::CClientConnection;
using OXTClient::CMirrorLocker;
using OXTCore::COXTSubdivision;

// One role serves both combo boxes: connection entries and subdivision items are each read back by
// the guid stored under it.
constexpr int kChoiceGuidRole = Qt::UserRole;
// Settings group used while no connection is chosen, when there is no guid to name the group.
const char kNoConnectionSettingsGroup[] = "DatesInterval";

// The top-level subdivisions of a mirror, in key order; empty without a
// directory or stuff holder.
QList<COXTSubdivision *> mirrorTopSubdivisions(const CMirrorLocker &mirror)
{
    // Each link is tested before the next is followed. The pointers returned belong to the mirror,
    // so the callers keep their locker alive while they walk them.
    if (!mirror.storage() || !mirror.storage()->system() || !mirror.storage()->system()->stuffHolder())
        return {};
    return mirror.storage()->system()->stuffHolder()->subdivisions().values();
}

} // namespace

// The combo is connected after its model is set, so setting the model isn't reported. Later index
// changes are passed on unless m_subdivisionRefilling marks them as the class's own.
CArchiveWindowChoice::CArchiveWindowChoice(IArchiveWindowChoiceOwner &owner, const SArchiveChoiceWidgets &widgets)
    : m_owner(owner)
    , m_widgets(widgets)
{
    m_subdivisionModel = new QStandardItemModel(this);
    m_widgets.subdivision->setModel(m_subdivisionModel);
    connect(m_widgets.subdivision, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (!m_subdivisionRefilling)
            emit signalSubdivisionChanged(index);
    });
}

CArchiveWindowChoice::~CArchiveWindowChoice() = default;

int CArchiveWindowChoice::subdivisionIndex() const
{
    return m_widgets.subdivision->currentIndex();
}

QString CArchiveWindowChoice::getSettingsPath() const
{
    return m_owner.choiceSettingsPath();
}

// Gives each connection its own settings group, named by the text form of its guid.
QString CArchiveWindowChoice::connectionSettingsGroup() const
{
    const QUuid guid = currentConnectionGuid();
    return guid.isNull() ? QString::fromLatin1(kNoConnectionSettingsGroup) : guid.toString();
}

// If neither button is checked, from and to keep what the caller passed in, so the caller should
// give them a value first.
void CArchiveWindowChoice::getDateInterval(QDate &from, QDate &to) const
{
    if (m_widgets.standardInterval->isChecked())
        getStandardIntervalDates(uint(m_widgets.standardIntervalCombo->currentData().toInt()), from, to);
    else if (m_widgets.customInterval->isChecked()) {
        from = m_widgets.intervalFrom->date();
        to = m_widgets.intervalTo->date();
    }
}

// Pads to two digits: 8 gives "08:00". Anything outside 0 to 23 gives an empty string, so 24 is
// not accepted as midnight.
QString CArchiveWindowChoice::hourText(qint8 hour)
{
    if (hour < 0 || hour > 23)
        return QString();
    return QStringLiteral("%1:00").arg(int(hour), 2, 10, QLatin1Char('0'));
}

QDateTime CArchiveWindowChoice::shiftWindowEnd(const QDateTime &begin, int hours)
{
    QDateTime end = begin.addSecs(qint64(hours) * 3600);
    // An end at exactly midnight would already belong to the next day. A window from 00:00 for 24
    // hours ends at 23:59:59.999 of the same day instead, while 20:00 plus 12 hours stays at 08:00
    // of the next day.
    if (end.time() == QTime(0, 0))
        end = end.addMSecs(-1);
    return end;
}

void CArchiveWindowChoice::updateShiftLabel()
{
    const uint start = m_widgets.shiftStart->currentData().toUInt();
    const uint duration = m_widgets.shiftDuration->currentData().toUInt();
    // Wraps past midnight: a start of 20 and a duration of 12 give 32 % 24 = 8, shown as "08:00".
    const quint8 end = quint8((start + duration) % 24);
    m_widgets.shiftLabel->setText(QObject::tr("Shift ", "FormArchive") + m_widgets.shiftStart->currentText() +
                                  QStringLiteral(" - ") + hourText(qint8(end)) + QObject::tr(" hours", "FormArchive"));
}

// Empty or unreadable combo data reads as 0, which gives a start of 0 and a duration of 1. The
// lower bound of 1 keeps the window's end after its beginning.
void CArchiveWindowChoice::shiftHours(int &startHour, int &durationHours) const
{
    startHour = qBound(0, m_widgets.shiftStart->currentData().toInt(), 23);
    durationHours = qBound(1, m_widgets.shiftDuration->currentData().toInt(), 24);
}

// Lays the chosen shift over the first shown day, adjusts the list of days to where the shift
// ends, and hands the new request to the owner.
void CArchiveWindowChoice::applyShiftToRequest()
{
    const SArchiveChannelsRequest &shown = m_owner.shownChannelsRequest();
    // Nothing moves while settings are loading, when the owner doesn't want it, when more than one
    // item is shown, or when no day is shown.
    if (m_loadingSettings || !m_owner.shiftMovesShownDays() || shown.itemCount > 1 || shown.dates.isEmpty())
        return;
    int start = 0;
    int hours = 24;
    shiftHours(start, hours);
    // Works on a copy, so the owner's shown request stays as it was until showShiftedDays gets the
    // new one.
    SArchiveChannelsRequest request = shown;
    const QDateTime begin(request.dates.first(), QTime(start, 0));
    const QDateTime end = shiftWindowEnd(begin, hours);
    QList<QDate> days = request.getDates();
    const QDate last = days.last();
    // The shift now ends before the last day. With 1 and 2 May shown, 08:00 plus 12 hours ends on
    // 1 May, so 2 May is dropped; a single day is never removed.
    if (end.date() < last && days.size() > 1)
        days.removeLast();
    bool ask = false;
    // The shift runs past the last day: with 1 May shown, 20:00 plus 12 hours ends on 2 May. That
    // day is added only if the archive has data on it, but ask is set either way.
    if (end.date() > last) {
        ask = true;
        if (m_owner.archiveHasDataOn(request.deviceGuid, end.date()))
            days.append(end.date());
    }
    request.windowBegin = begin;
    request.windowEnd = end;
    request.dates = days;
    m_owner.showShiftedDays(request, ask);
}

// An empty combo box gives a null guid, which the other methods take to mean that no connection is
// chosen.
QUuid CArchiveWindowChoice::currentConnectionGuid() const
{
    return m_widgets.serverConnection->currentData(kChoiceGuidRole).value<QUuid>();
}

void CArchiveWindowChoice::fillServerConnectionCombo()
{
    fillArchiveServerConnections(m_widgets.serverConnection);
}

// Rebuilds the tree from the mirror. Without a live connection just the "All" row remains.
void CArchiveWindowChoice::fillSubdivisionCombo()
{
    m_subdivisionModel->removeRows(0, m_subdivisionModel->rowCount());
    if (m_widgets.serverConnection->count() > 0) {
        if (CClientConnection *connection = connectedConnection(currentConnectionGuid())) {
            // The read lock covers only the walk over the subdivisions; the items copy names and
            // guids, so nothing points into the mirror afterwards.
            CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
            for (COXTSubdivision *subdivision : mirrorTopSubdivisions(mirror)) {
                if (subdivision)
                    addSubdivisionItem(subdivision, nullptr);
            }
        }
    }
    // Sorted before "All" goes in, so that row stays on top whatever the names are. It carries a
    // null guid, meaning no particular subdivision.
    m_subdivisionModel->sort(0, Qt::AscendingOrder);
    auto *all = new QStandardItem(QStringLiteral("- ") + QObject::tr("All", "FormArchive") + QStringLiteral(" -"));
    all->setData(QVariant::fromValue(QUuid()), kChoiceGuidRole);
    m_subdivisionModel->insertRow(0, all);
    m_widgets.subdivision->setCurrentModelIndex(all->index());
}

// Attaches the item first and then recurses into the children with it as their parent, so the
// combo's tree has the same nesting as the mirror's.
void CArchiveWindowChoice::addSubdivisionItem(COXTSubdivision *subdivision, QStandardItem *parent)
{
    if (!subdivision)
        return;
    auto *item = new QStandardItem(subdivision->name());
    item->setData(QVariant::fromValue(subdivision->objectGuid()), kChoiceGuidRole);
    if (parent)
        parent->appendRow(item);
    else
        m_subdivisionModel->appendRow(item);
    const QMap<QUuid, COXTSubdivision *> children = subdivision->subdivisions();
    for (COXTSubdivision *child : children)
        addSubdivisionItem(child, item);
}

// Gathers the chosen subdivision and all below it. In a tree where A holds B and D, and B holds C,
// choosing B gives B and C. The inside flag is passed by value, so setting it in B's call doesn't
// reach its sibling D.
void CArchiveWindowChoice::collectSubdivisionGuids(COXTSubdivision *subdivision, QList<QUuid> &guids,
                                                   const QUuid &chosenGuid, bool inside)
{
    if (!subdivision)
        return;
    if (subdivision->objectGuid() == chosenGuid) {
        inside = true;
        guids.append(subdivision->objectGuid());
    } else if (inside) {
        guids.append(subdivision->objectGuid());
    }
    const QMap<QUuid, COXTSubdivision *> children = subdivision->subdivisions();
    for (COXTSubdivision *child : children)
        collectSubdivisionGuids(child, guids, chosenGuid, inside);
}

// The list is empty when "All" is chosen, since no subdivision is expected to have a null guid,
// but also when the connection is not live, so an empty result alone doesn't tell these cases
// apart.
QList<QUuid> CArchiveWindowChoice::chosenSubdivisionGuids() const
{
    const QUuid chosenGuid = m_widgets.subdivision->currentModelIndex().data(kChoiceGuidRole).value<QUuid>();
    QList<QUuid> guids;
    if (m_widgets.serverConnection->count() > 0) {
        if (CClientConnection *connection = connectedConnection(currentConnectionGuid())) {
            CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
            for (COXTSubdivision *subdivision : mirrorTopSubdivisions(mirror)) {
                if (subdivision)
                    collectSubdivisionGuids(subdivision, guids, chosenGuid, false);
            }
        }
    }
    return guids;
}

// Searches depth first and stops at the first match. The index is left untouched when nothing
// matches. A null guid finds the "All" row.
bool CArchiveWindowChoice::findSubdivisionIndex(const QUuid &guid, QModelIndex &index, QStandardItem *parent) const
{
    const int rows = parent ? parent->rowCount() : m_subdivisionModel->rowCount();
    for (int row = 0; row < rows; ++row) {
        QStandardItem *item = parent ? parent->child(row) : m_subdivisionModel->item(row);
        if (!item)
            continue;
        if (item->data(kChoiceGuidRole).value<QUuid>() == guid) {
            index = item->index();
            return true;
        }
        if (findSubdivisionIndex(guid, index, item))
            return true;
    }
    return false;
}

// For refills that must not look like a choice by the operator: the flag keeps the combo's index
// changes from being passed on.
void CArchiveWindowChoice::refillSubdivisionComboQuietly()
{
    m_subdivisionRefilling = true;
    fillSubdivisionCombo();
    m_subdivisionRefilling = false;
}

// Rebuilds the tree and goes back to the subdivision that was chosen before, found by guid because
// the old items and their indexes are gone.
void CArchiveWindowChoice::refreshSubdivisionCombo()
{
    const QUuid remembered = m_widgets.subdivision->currentModelIndex().data(kChoiceGuidRole).value<QUuid>();
    m_subdivisionRefilling = true;
    fillSubdivisionCombo();
    QModelIndex index;
    // A restored choice is not reported, as the subdivision is the same. If it has vanished, "All"
    // stays current, and the signal is sent by hand because the flag still mutes the combo's own.
    if (findSubdivisionIndex(remembered, index))
        m_widgets.subdivision->setCurrentModelIndex(index);
    else
        emit signalSubdivisionChanged(m_widgets.subdivision->currentIndex());
    m_subdivisionRefilling = false;
}

} // namespace OXTGui
