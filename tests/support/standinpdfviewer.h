#pragma once

// The desktop's answer to "which program opens a PDF", made by the test: an
// xdg-mime of its own first on PATH prints the desktop file ID written with
// setDefault, and the desktop files are looked up in the folder's own data
// folder only. The environment is put back when the object goes.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

class CStandInPdfViewer
{
public:
    CStandInPdfViewer()
        : m_path(qgetenv("PATH"))
        , m_dataHome(qgetenv("XDG_DATA_HOME"))
        , m_dataDirs(qgetenv("XDG_DATA_DIRS"))
    {
        QDir(m_folder.path()).mkpath(QStringLiteral("bin"));
        QDir(m_folder.path()).mkpath(QStringLiteral("share/applications"));
        m_ready = writeProgram(QStringLiteral("bin/xdg-mime"),
                               "#!/bin/sh\ncat \"$(dirname \"$0\")/answer\" 2>/dev/null\nexit 0\n")
                  && writeProgram(QStringLiteral("bin/oxt-test-viewer"), "#!/bin/sh\nexit 0\n");
        qputenv("PATH", m_folder.filePath(QStringLiteral("bin")).toUtf8() + ':' + m_path);
        qputenv("XDG_DATA_HOME", m_folder.filePath(QStringLiteral("share")).toUtf8());
        qputenv("XDG_DATA_DIRS", m_folder.filePath(QStringLiteral("share")).toUtf8());
    }
    ~CStandInPdfViewer()
    {
        qputenv("PATH", m_path);
        restore("XDG_DATA_HOME", m_dataHome);
        restore("XDG_DATA_DIRS", m_dataDirs);
    }
    CStandInPdfViewer(const CStandInPdfViewer &) = delete;
    CStandInPdfViewer &operator=(const CStandInPdfViewer &) = delete;

    bool ready() const { return m_ready; }

    // xdg-mime names desktopId (nothing when empty).
    bool setDefault(const QByteArray &desktopId) { return write(QStringLiteral("bin/answer"), desktopId + '\n'); }
    // A desktop file under the data folder's applications/ (relativePath may
    // hold a subfolder), whose Exec starts program.
    bool addDesktopFile(const QString &relativePath, const QByteArray &program, const QByteArray &extra = {})
    {
        const QString path = QStringLiteral("share/applications/") + relativePath;
        QDir(m_folder.path()).mkpath(QFileInfo(m_folder.filePath(path)).path());
        return write(path, "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + program + " %f\n" + extra);
    }
    // A default viewer that is there: its desktop file and its program.
    bool installViewer()
    {
        return addDesktopFile(QStringLiteral("oxt-test-viewer.desktop"), "oxt-test-viewer")
               && setDefault("oxt-test-viewer.desktop");
    }

private:
    static void restore(const char *name, const QByteArray &value)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    bool write(const QString &relativePath, const QByteArray &text)
    {
        QFile file(m_folder.filePath(relativePath));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
    }
    bool writeProgram(const QString &relativePath, const QByteArray &script)
    {
        if (!write(relativePath, script))
            return false;
        return QFile::setPermissions(m_folder.filePath(relativePath),
                                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QTemporaryDir m_folder;
    const QByteArray m_path;
    const QByteArray m_dataHome;
    const QByteArray m_dataDirs;
    bool m_ready = false;
};
