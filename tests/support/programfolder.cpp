#include "programfolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstring>

#include <elf.h>

namespace OXTTest {

namespace {

const QFileDevice::Permissions kEveryoneMayRun = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                 | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                 | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                 | QFileDevice::ExeOther;
const QFileDevice::Permissions kEveryoneMayRead =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;

template <typename T>
bool readAt(const QByteArray &bytes, quint64 offset, T &value)
{
    if (offset > quint64(bytes.size()) || quint64(bytes.size()) - offset < sizeof(T))
        return false;
    std::memcpy(&value, bytes.constData() + offset, sizeof(T));
    return true;
}

// A string of the dynamic string table, which ends before the table does.
bool stringAt(const QByteArray &bytes, quint64 table, quint64 tableSize, quint64 offset, QString &text)
{
    if (offset >= tableSize || table > quint64(bytes.size()) || quint64(bytes.size()) - table < tableSize)
        return false;
    const char *begin = bytes.constData() + table + offset;
    const void *end = std::memchr(begin, '\0', size_t(tableSize - offset));
    if (!end)
        return false;
    text = QFile::decodeName(QByteArray(begin, int(static_cast<const char *>(end) - begin)));
    return true;
}

bool failWith(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

bool writeFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size()
           && file.setPermissions(permissions);
}

} // namespace

CProgramFolder::CProgramFolder(const QString &builtProgram)
{
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("no temporary folder: ") + m_folder.errorString();
        return;
    }
    // QTemporaryDir makes it 0700: others may enter it, not write it.
    if (!QFile::setPermissions(m_folder.path(), kEveryoneMayRun)) {
        m_error = QStringLiteral("cannot open %1 to everyone").arg(m_folder.path());
        return;
    }
    const QFileInfo built(builtProgram);
    m_program = QDir(m_folder.path()).filePath(built.fileName());
    if (!copyWithLibraries(built.absoluteFilePath(), m_program))
        return;
    const QDir translations(built.absoluteDir().filePath(QStringLiteral("Translations")));
    if (!translations.exists())
        return;
    const QDir copy(QDir(m_folder.path()).filePath(QStringLiteral("Translations")));
    QDirIterator it(translations.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = copy.filePath(translations.relativeFilePath(source));
        QFile file(source);
        if (!file.open(QIODevice::ReadOnly) || !QDir().mkpath(QFileInfo(target).absolutePath())
            || !writeFile(target, file.readAll(), kEveryoneMayRead)) {
            m_error = QStringLiteral("cannot copy %1").arg(source);
            return;
        }
    }
    // Folders made by mkpath follow the umask; the service user enters them.
    QDirIterator folders(copy.path(), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QFile::setPermissions(copy.path(), kEveryoneMayRun);
    while (folders.hasNext())
        QFile::setPermissions(folders.next(), kEveryoneMayRun);
}

// Each library the file finds through its RUNPATH is copied beside it (the
// loader finds the system's on its own), and the RUNPATH becomes $ORIGIN.
bool CProgramFolder::copyWithLibraries(const QString &source, const QString &target)
{
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot read %1").arg(source);
        return false;
    }
    QByteArray bytes = file.readAll();
    file.close();
    SDynamic dynamic;
    QString why;
    if (!readDynamic(bytes, dynamic, &why)) {
        m_error = source + QStringLiteral(": ") + why;
        return false;
    }
    const QString origin = QFileInfo(source).absolutePath();
    const QStringList searched = dynamic.runPath.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &name : qAsConst(dynamic.needed)) {
        for (QString folder : searched) {
            folder.replace(QLatin1String("${ORIGIN}"), origin).replace(QLatin1String("$ORIGIN"), origin);
            const QFileInfo library(QDir(folder).filePath(name));
            if (!library.isFile())
                continue;
            if (!m_libraries.contains(name)) {
                m_libraries.append(name);
                if (!copyWithLibraries(library.canonicalFilePath(), QDir(m_folder.path()).filePath(name)))
                    return false;
            }
            break;
        }
    }
    if (dynamic.runPathOffset >= 0) {
        // Written over the old path in place: the string table keeps its
        // size. Only the path's head changes, so a string the linker shares
        // with the path's tail (it merges suffixes) stays as it was.
        static const char kOrigin[] = "$ORIGIN";
        if (QFile::encodeName(dynamic.runPath).size() < int(sizeof kOrigin - 1)) {
            m_error = QStringLiteral("%1: its RUNPATH %2 is too short to rewrite").arg(source, dynamic.runPath);
            return false;
        }
        std::memcpy(bytes.data() + dynamic.runPathOffset, kOrigin, sizeof kOrigin);
    }
    if (!writeFile(target, bytes, kEveryoneMayRun)) {
        m_error = QStringLiteral("cannot write %1").arg(target);
        return false;
    }
    return true;
}

bool CProgramFolder::readDynamic(const QByteArray &elf, SDynamic &dynamic, QString *error)
{
    Elf64_Ehdr header;
    if (!readAt(elf, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return failWith(error, QStringLiteral("not an ELF file"));
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB
        || header.e_phentsize < sizeof(Elf64_Phdr))
        return failWith(error, QStringLiteral("not a 64-bit little-endian ELF file"));
    struct SLoad
    {
        quint64 address, offset, size;
    };
    QVector<SLoad> loads;
    quint64 dynamicOffset = 0;
    quint64 dynamicSize = 0;
    for (quint64 i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        if (!readAt(elf, header.e_phoff + i * header.e_phentsize, segment))
            return failWith(error, QStringLiteral("program header %1 lies past the end").arg(i));
        if (segment.p_type == PT_LOAD)
            loads.append({segment.p_vaddr, segment.p_offset, segment.p_filesz});
        else if (segment.p_type == PT_DYNAMIC) {
            dynamicOffset = segment.p_offset;
            dynamicSize = segment.p_filesz;
        }
    }
    if (dynamicSize == 0)
        return failWith(error, QStringLiteral("no dynamic section (a static program?)"));
    quint64 tableAddress = 0;
    quint64 tableSize = 0;
    QVector<quint64> needed;
    qint64 runPath = -1;
    qint64 oldRunPath = -1;
    for (quint64 at = dynamicOffset; at + sizeof(Elf64_Dyn) <= dynamicOffset + dynamicSize; at += sizeof(Elf64_Dyn)) {
        Elf64_Dyn entry;
        if (!readAt(elf, at, entry))
            return failWith(error, QStringLiteral("the dynamic section lies past the end"));
        if (entry.d_tag == DT_NULL)
            break;
        switch (entry.d_tag) {
        case DT_STRTAB: tableAddress = entry.d_un.d_ptr; break;
        case DT_STRSZ: tableSize = entry.d_un.d_val; break;
        case DT_NEEDED: needed.append(entry.d_un.d_val); break;
        case DT_RUNPATH: runPath = qint64(entry.d_un.d_val); break;
        case DT_RPATH: oldRunPath = qint64(entry.d_un.d_val); break;
        default: break;
        }
    }
    // The loader reads an RPATH only when there is no RUNPATH.
    if (runPath < 0)
        runPath = oldRunPath;
    qint64 table = -1;
    for (const SLoad &load : qAsConst(loads)) {
        if (tableAddress >= load.address && tableAddress < load.address + load.size)
            table = qint64(tableAddress - load.address + load.offset);
    }
    if (table < 0 || tableSize == 0)
        return failWith(error, QStringLiteral("no dynamic string table"));
    dynamic = SDynamic();
    for (const quint64 offset : qAsConst(needed)) {
        QString name;
        if (!stringAt(elf, quint64(table), tableSize, offset, name))
            return failWith(error, QStringLiteral("a needed library's name lies outside the string table"));
        dynamic.needed.append(name);
    }
    if (runPath >= 0) {
        if (!stringAt(elf, quint64(table), tableSize, quint64(runPath), dynamic.runPath))
            return failWith(error, QStringLiteral("the RUNPATH lies outside the string table"));
        dynamic.runPathOffset = table + runPath;
    }
    return true;
}

} // namespace OXTTest
