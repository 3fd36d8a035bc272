// The turns of the devices' periodic interviews: each is due a period after
// it was added, then every period, skipping the turns a late look missed.

#include <QtTest>

#include "host/interviewschedule.h"

using namespace OXTServer;

namespace {

// Devices named by one letter.
QUuid device(QChar name)
{
    return QUuid(QStringLiteral("{00000000-0000-0000-0000-0000000000%1}").arg(name.unicode(), 2, 16, QLatin1Char('0')));
}

QString names(const QList<QUuid> &devices)
{
    QString text;
    for (const QUuid &guid : devices)
        text += QChar(guid.toString().mid(35, 2).toInt(nullptr, 16));
    return text;
}

} // namespace

class tst_InterviewSchedule : public QObject
{
    Q_OBJECT

private slots:
    void turns_data();
    void turns();
};

// Steps: "+a100@0" adds a at 100 ms at time 0, "-a" removes it, "~a50@20"
// changes it to 50 ms at 20, "?300=ab" takes the devices due at 300 and
// expects a then b, "!250" expects the next turn at 250.
void tst_InterviewSchedule::turns_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("one device, every period") << QStringList{"+a100@0", "!100", "?99=", "?100=a", "!200", "?199=",
                                                             "?250=a", "!300"};
    QTest::newRow("earliest first") << QStringList{"+a300@0", "+b100@0", "+c200@0", "?300=bca", "!400"};
    QTest::newRow("a late look skips the missed turns") << QStringList{"+a100@0", "?1050=a", "!1150", "?1150=a", "!1250"};
    QTest::newRow("removed") << QStringList{"+a100@0", "+b150@0", "-a", "?200=b", "!300", "-b", "!-1", "?1000="};
    QTest::newRow("changed: a period from the change") << QStringList{"+a100@0", "~a500@50", "!550", "?549=", "?550=a",
                                                                      "~z10@0", "!1050"};
    QTest::newRow("added again starts anew") << QStringList{"+a100@0", "+a100@70", "?100=", "?170=a"};
    QTest::newRow("empty") << QStringList{"!-1", "?100="};
}

void tst_InterviewSchedule::turns()
{
    QFETCH(QStringList, steps);
    CInterviewSchedule schedule;
    for (const QString &step : qAsConst(steps)) {
        const QChar kind = step.at(0);
        if (kind == QLatin1Char('+') || kind == QLatin1Char('~')) {
            const int at = step.indexOf(QLatin1Char('@'));
            const int interval = step.mid(2, at - 2).toInt();
            const qint64 now = step.mid(at + 1).toLongLong();
            if (kind == QLatin1Char('+'))
                schedule.add(device(step.at(1)), interval, now);
            else
                schedule.change(device(step.at(1)), interval, now);
        } else if (kind == QLatin1Char('-')) {
            schedule.remove(device(step.at(1)));
        } else if (kind == QLatin1Char('?')) {
            const int equals = step.indexOf(QLatin1Char('='));
            QCOMPARE(names(schedule.takeDue(step.mid(1, equals - 1).toLongLong())), step.mid(equals + 1));
        } else {
            QCOMPARE(schedule.nextDueMs(), step.mid(1).toLongLong());
        }
    }
}

QTEST_APPLESS_MAIN(tst_InterviewSchedule)
#include "tst_interviewschedule.moc"
