#pragma once

#include <QJsonArray>
#include <QString>

namespace OXTCore {

class COXTKVT80ArchiveData;
class COXTKVT80ArchiveDataDayItem;

// The file of the archive days the store could not write, in the form of the
// unsaved archive file: a JSON array of archive objects. A day stays in it
// until it is stored.
class CSetAsideFile
{
public:
    CSetAsideFile() = default;
    explicit CSetAsideFile(const QString &path) : m_path(path) {}

    QString path() const { return m_path; }
    // False when there is no file, or when it cannot be read.
    bool read(QJsonArray &entries) const;
    // An empty list removes the file.
    bool write(const QJsonArray &entries) const;
    // Adds the day, as an archive of its own, and takes it over.
    void addDay(COXTKVT80ArchiveData *archive, COXTKVT80ArchiveDataDayItem *day) const;

private:
    QString m_path;
};

} // namespace OXTCore
