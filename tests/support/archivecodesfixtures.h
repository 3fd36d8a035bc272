#pragma once

// The codes answers the archive views' tests hand in: a stored day's code
// records, compressed as the service keeps them.

#include <QDataStream>
#include <QDate>
#include <QList>
#include <QStringList>

#include "archive/dbarchiveinfo.h"
#include "archive/kvt80archivedata.h"

namespace OXTTest {

// A day of a codes answer holding those code sets (brigade, work, field,
// cluster, well; a shorter set leaves the rest out of the record).
inline OXTCore::COXTDBKVT80ArchiveCodesDateItem *recordedDay(const QDate &day, const QList<QStringList> &codeSets)
{
    QByteArray data;
    {
        QDataStream out(&data, QIODevice::WriteOnly);
        out.setVersion(15);
        out.setByteOrder(QDataStream::LittleEndian);
        out << quint16(codeSets.size());
        for (const QStringList &codes : codeSets) {
            OXTCore::COXTKVT80ArchiveDataCodesInfo info;
            for (int type = 0; type < codes.size(); ++type)
                info.setCodeValue(type, codes.at(type).toUtf8());
            info.writeToStream(out);
        }
    }
    auto *item = new OXTCore::COXTDBKVT80ArchiveCodesDateItem;
    item->setDate(day);
    item->setData(qCompress(data));
    return item;
}

} // namespace OXTTest
