// The lines of Qt's X11 plugin that tell of no fault are dropped, every
// other message reaches the handler installed before: each message goes
// through Qt's own logging, as the plugin's do.

#include "platform/windowsystemmessages.h"

#include <QLoggingCategory>
#include <QStringList>
#include <QtTest>

using namespace OXTPlatform;

namespace {

// What reached the handler installed before the filter.
QStringList s_passed;

void recordMessage(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    s_passed.append(QString::fromLatin1(context.category ? context.category : "") + QLatin1String(": ") + text);
}

// The line a modal window's hide prints when the window manager destroyed
// its frame meanwhile, as Qt 5.15 words it.
const char kRaceLine[] = "QXcbConnection: XCB error: 3 (BadWindow), sequence: 51638, resource id: 4202640, "
                         "major code: 40 (TranslateCoords), minor code: 0";

} // namespace

class tst_WindowSystemMessages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void onlyTheFramesRaceIsDropped_data();
    void onlyTheFramesRaceIsDropped();

private:
    QtMessageHandler m_before = nullptr;
};

void tst_WindowSystemMessages::initTestCase()
{
    m_before = qInstallMessageHandler(recordMessage);
    dropHarmlessWindowSystemMessages();
    // A second call installs nothing more: the filter hands on to the handler before it.
    dropHarmlessWindowSystemMessages();
}

void tst_WindowSystemMessages::cleanupTestCase()
{
    qInstallMessageHandler(m_before);
}

void tst_WindowSystemMessages::onlyTheFramesRaceIsDropped_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("dropped");
    const QString race = QString::fromLatin1(kRaceLine);
    QTest::newRow("the frame's race") << "qt.qpa.xcb" << int(QtWarningMsg) << race << true;
    QTest::newRow("the race, another window and sequence")
        << "qt.qpa.xcb" << int(QtWarningMsg)
        << "QXcbConnection: XCB error: 3 (BadWindow), sequence: 7, resource id: 4194401, major code: 40 "
           "(TranslateCoords), minor code: 0"
        << true;
    QTest::newRow("BadWindow of another request")
        << "qt.qpa.xcb" << int(QtWarningMsg)
        << "QXcbConnection: XCB error: 3 (BadWindow), sequence: 812, resource id: 4202640, major code: 18 "
           "(ChangeProperty), minor code: 0"
        << false;
    QTest::newRow("another error of TranslateCoords")
        << "qt.qpa.xcb" << int(QtWarningMsg)
        << "QXcbConnection: XCB error: 8 (BadMatch), sequence: 812, resource id: 4202640, major code: 40 "
           "(TranslateCoords), minor code: 0"
        << false;
    QTest::newRow("another category") << "qt.widgets" << int(QtWarningMsg) << race << false;
    QTest::newRow("a critical message") << "qt.qpa.xcb" << int(QtCriticalMsg) << race << false;
    QTest::newRow("an ordinary warning") << "qt.qpa.xcb" << int(QtWarningMsg) << "Could not load the cursor theme"
                                         << false;
}

void tst_WindowSystemMessages::onlyTheFramesRaceIsDropped()
{
    QFETCH(QString, category);
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(bool, dropped);
    const QByteArray name = category.toLatin1();
    const QLoggingCategory logging(name.constData());
    s_passed.clear();
    if (type == QtCriticalMsg)
        qCCritical(logging, "%s", qPrintable(text));
    else
        qCWarning(logging, "%s", qPrintable(text));
    QCOMPARE(s_passed, dropped ? QStringList() : QStringList{category + QLatin1String(": ") + text});
}

QTEST_GUILESS_MAIN(tst_WindowSystemMessages)
#include "tst_windowsystemmessages.moc"
