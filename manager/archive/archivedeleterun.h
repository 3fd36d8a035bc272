#pragma once

#include <QDate>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QTimer>
#include <QUuid>

#include "archive/archivecommandhelpers.h"

namespace OXTGui {

// The days of a run of dates, "dd.MM.yyyy" each, consecutive days as
// "first - last", the parts joined by ", ".
QString compactDaysText(QList<QDate> days);

// The deletion of code items: one stored (device, day) pair after another,
// a pause between them under a progress window that lets the event loop
// run. After the pairs of an item its journal line (62) and its brigade
// notice (49) go. A connection that leaves the connected state stops the
// run; nothing more is sent then.
class CArchiveDeleteRun : public QObject
{
    Q_OBJECT

public:
    struct SItem
    {
        QString title;
        QString brigadeCode;
        QList<QPair<QUuid, QDate>> pairs;
    };

    static constexpr int PairPauseMs = 800;

    // The chosen top rows of the codes tree that have stored days, in the
    // order of the choice.
    static QList<SItem> itemsOfChosenGroups(const IArchiveChosenRows &rows);

    CArchiveDeleteRun(IArchiveRunOwner &owner, const QUuid &connectionGuid, const QList<SItem> &items);
    ~CArchiveDeleteRun() override;
    void start();
    QProgressDialog *progressDialog() const { return m_progress; }

signals:
    void signalEnded(bool completed);

private slots:
    void slotNextStep();

private:
    void finish(bool completed);

    QWidget *m_window;
    QUuid m_connectionGuid;
    QList<SItem> m_items;
    int m_item = 0;
    int m_pair = 0;
    int m_done = 0;
    int m_total = 0;
    QPointer<QProgressDialog> m_progress;
    QTimer m_pause;
};

} // namespace OXTGui
