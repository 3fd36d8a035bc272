#pragma once

// What every fuzz target shares: one application object, a private data
// folder (in memory where there is one, removed at exit), silenced Qt
// messages, and the entry points the fuzzing engine (or the replay program)
// calls. Log lines go beside the program, as they do for the service.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace OXTFuzz {

// Creates the application object and points the data, configuration, home
// and runtime folders at a private temporary folder; safe to call more than
// once.
void setUpProcess();
// The private folder set up by setUpProcess().
QString dataRoot();

inline QByteArray bytesOf(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), int(size));
}

// A failed round-trip check: prints the case and aborts, so that the engine
// keeps the input.
// Files of the private folder.
bool writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

[[noreturn]] void fail(const char *what, const QByteArray &input);

} // namespace OXTFuzz

// Each target defines these three. fuzzSeeds() gives the seed inputs built
// from the forms the tests use; the replay program writes them on request.
QList<QByteArray> fuzzSeeds();
void fuzzInitialize();
void fuzzOne(const QByteArray &input);
