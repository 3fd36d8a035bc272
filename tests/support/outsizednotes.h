#pragma once

// The notes a hostile or careless service sends the manager's pop-up: one
// line of a megabyte, thousands of short lines, thousands of notes. The
// pop-up's tests and its bench feed the same ones.

#include <QString>
#include <QStringList>

namespace OXTTest {

// `count` short lines, numbered.
inline QString linesOf(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(QStringLiteral("line %1 of the note").arg(i + 1));
    return lines.join(QLatin1Char('\n'));
}

// A line of 1 MiB with no space in it.
inline QString mebibyteLine()
{
    return QString(1 << 20, QLatin1Char('x'));
}

// About 1 MiB of words on one line.
inline QString mebibyteOfWords()
{
    return QStringLiteral("Archive of device 123400560007000e processed. ").repeated((1 << 20) / 46);
}

// `count` short notes, numbered.
inline QStringList manyNotes(int count)
{
    QStringList notes;
    for (int i = 0; i < count; ++i)
        notes.append(QStringLiteral("Archive of device %1 processed").arg(i + 1));
    return notes;
}

} // namespace OXTTest
