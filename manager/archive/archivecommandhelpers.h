#pragma once

#include <QDate>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUuid>

class QProgressDialog;
class QStandardItem;
class QWidget;

namespace OXTClient {
class CClientConnection;
}

namespace OXTCore {
class COXTMessage;
}

namespace OXTGui {

struct SCodesStoreDay;

// What the archive window's commands read of its codes tree: the chosen
// rows, as the source model holds them, and what the store keeps of a top
// row's days.
class IArchiveChosenRows
{
public:
    virtual QList<QStandardItem *> chosenCodesItems() const = 0;
    // Null when nothing of the row is stored.
    virtual const QMap<QDate, SCodesStoreDay *> *storedDaysOfGroup(QStandardItem *group) const = 0;

protected:
    ~IArchiveChosenRows() = default;
};

// What a run of the archive window (a deletion, an export) asks of it: the
// window that owns the run and its files, and that its progress shows over.
class IArchiveRunOwner
{
public:
    virtual QWidget *runWindow() = 0;

protected:
    ~IArchiveRunOwner() = default;
};

// A code item's title as its journal line names it: the first text, with
// the second in brackets when there is one.
QString codesItemTitle(const QStandardItem *item);

// Every device listed under a day item; the day's own device when its
// entries are not made yet.
QList<QUuid> devicesOfDayItem(const QStandardItem *day);

// Every (device, day) of a code item, from the store, days ascending.
QList<QPair<QUuid, QDate>> storedPairsOfGroup(const IArchiveChosenRows &rows, QStandardItem *group);

// The connection of the GUID while it is connected; null for a null GUID.
OXTClient::CClientConnection *commandConnection(const QUuid &guid);

// Connected and holding its mirrored directory (the lock only for the test).
OXTClient::CClientConnection *commandConnectionWithMirror(const QUuid &guid);

// Sends the message through the connection, then deletes it.
void sendCommand(OXTClient::CClientConnection *connection, OXTCore::COXTMessage *message);

// The window-modal progress of a run, 300 by 100, at 0 of the total and not
// shown yet; without a cancel button when the cancel text is empty.
QProgressDialog *newRunProgress(QWidget *window, const QString &objectName, const QString &title,
                                const QString &label, const QString &cancelText, int total);

} // namespace OXTGui
