#pragma once

// A built program laid out the way the package installs it, for a test that
// runs it as another user: the program, the project's shared libraries it
// loads and its Translations folder in one temporary folder that everyone may
// read and enter but only its owner may write, the program and each library
// finding the others through a RUNPATH of $ORIGIN. The build folder's own
// RUNPATH would lead the loader into the checkout, which another user may
// not enter (a clone under a folder of mode 0700).

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace OXTTest {

class CProgramFolder
{
public:
    // Copies the program and what it loads; isValid() says whether that went.
    explicit CProgramFolder(const QString &builtProgram);
    CProgramFolder(const CProgramFolder &) = delete;
    CProgramFolder &operator=(const CProgramFolder &) = delete;

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    QString path() const { return m_folder.path(); }
    // The copy of the program.
    QString program() const { return m_program; }
    // The file names of the libraries copied beside it.
    QStringList libraries() const { return m_libraries; }

    // The DT_NEEDED names and the RUNPATH (or old-style RPATH) of an ELF
    // file; false with a reason when it cannot be read as one.
    struct SDynamic
    {
        QStringList needed;
        QString runPath;
        qint64 runPathOffset = -1;  // in the file; -1 when it has none
    };
    static bool readDynamic(const QByteArray &elf, SDynamic &dynamic, QString *error);

private:
    bool copyWithLibraries(const QString &source, const QString &target);

    QTemporaryDir m_folder;
    QString m_program;
    QStringList m_libraries;
    QString m_error;
};

} // namespace OXTTest
