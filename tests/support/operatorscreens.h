#pragma once

// The operators' two screens and the room a tab of the main window has
// there, maximised, beside its docks: for the tests that look at a tab at
// the sizes an operator meets.

#include <QSize>
#include <QVector>
#include <QtTest>

namespace OXTTest {

struct SOperatorScreen
{
    QSize screen;
    QSize tab;
};

inline const QVector<SOperatorScreen> &operatorScreens()
{
    static const QVector<SOperatorScreen> screens{{QSize(1600, 1000), QSize(1150, 780)},
                                                  {QSize(1280, 800), QSize(830, 580)}};
    return screens;
}

inline QByteArray operatorRowName(bool russian, const QSize &screen)
{
    return QStringLiteral("%1, %2 x %3")
        .arg(russian ? QStringLiteral("Russian") : QStringLiteral("English"))
        .arg(screen.width())
        .arg(screen.height())
        .toLatin1();
}

// The columns "russian" and "size" (the tab's), a row for each language on
// each screen.
inline void addTabRowsInBothLanguages()
{
    QTest::addColumn<bool>("russian");
    QTest::addColumn<QSize>("size");
    for (const SOperatorScreen &screen : operatorScreens()) {
        for (bool russian : {false, true})
            QTest::newRow(operatorRowName(russian, screen.screen).constData()) << russian << screen.tab;
    }
}

// The columns "russian" and "screen", a row for each language on each
// screen.
inline void addScreenRowsInBothLanguages()
{
    QTest::addColumn<bool>("russian");
    QTest::addColumn<QSize>("screen");
    for (const SOperatorScreen &screen : operatorScreens()) {
        for (bool russian : {false, true})
            QTest::newRow(operatorRowName(russian, screen.screen).constData()) << russian << screen.screen;
    }
}

} // namespace OXTTest
