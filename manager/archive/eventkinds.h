#pragma once

#include <QList>
#include <QString>

namespace OXTGui {

// One kind of event a KVT-80 instrument records, as the operator reads it.
// In the table a row names an event code (and, for some model 14 kinds, a
// sub-code in param1; -1 elsewhere); a working copy carries a stored event's
// code and arguments instead, with the row's text and device type.
struct SEventKindInfo
{
    SEventKindInfo(int code, int param1, int param2, int param3, const QString &text, int deviceType)
        : code(code), param1(param1), param2(param2), param3(param3), kindText(text), deviceType(deviceType)
    {
    }
    SEventKindInfo(const SEventKindInfo &other) = default;
    SEventKindInfo &operator=(const SEventKindInfo &other) = default;

    QString text() const { return kindText; }

    int code;
    int param1;
    int param2;
    int param3;
    QString kindText;
    // 1 model 7 (the portable memory unit uses its rows), 2 model 14.
    int deviceType;
};

using TEventKindTable = QList<SEventKindInfo *>;

// The process-wide table, built with the translators installed at the first
// call and never changed afterwards: 63 model 7 rows, then 76 model 14 rows.
const TEventKindTable *eventKindTable();
// The first row whose code, three parameters and device type all equal the
// arguments (-1 is compared like any other value); null when none does.
const SEventKindInfo *findEventKind(const TEventKindTable *table, int code, int param1, int param2, int param3,
                                    int deviceType);
// The name of a top-level row in the event search's kinds list: a name of
// its own where the row's text takes values, else the text without its
// first %1, %2 and %3 and its first colon.
QString eventKindLabel(const SEventKindInfo &row);
// Appends every row to the list, in table order.
void buildEventKindTable(TEventKindTable &table);

} // namespace OXTGui
