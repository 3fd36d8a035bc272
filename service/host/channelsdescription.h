#pragma once

#include <QMap>
#include <QString>

namespace OXTServer {

// What the dictionary says about one KVT-80 channel code.
struct SChannelDescription
{
    qint32 code = 0;
    QString Name;
    QString Symbol;
    QString Measure;
};

// The process-wide dictionary of KVT-80 channel codes. It has no lock: it is
// filled at start before any worker thread exists and only read afterwards.
class CChannelsDescriptionRegistry
{
public:
    ~CChannelsDescriptionRegistry();
    CChannelsDescriptionRegistry(const CChannelsDescriptionRegistry &) = delete;
    CChannelsDescriptionRegistry &operator=(const CChannelsDescriptionRegistry &) = delete;

    bool contains(quint32 code) const { return m_descriptions.contains(code); }
    // The record of a code, or null; the registry keeps it.
    const SChannelDescription *description(quint32 code) const { return m_descriptions.value(code, nullptr); }
    int count() const { return m_descriptions.size(); }

    // Takes the record over unless the code is held already (the first one wins).
    bool insert(SChannelDescription *description);
    void clear();

private:
    friend CChannelsDescriptionRegistry *channelsDescriptionRegistry();
    CChannelsDescriptionRegistry() = default;

    QMap<quint32, SChannelDescription *> m_descriptions;
};

// The registry, created empty on first use.
CChannelsDescriptionRegistry *channelsDescriptionRegistry();
// Adds the descriptions of a dictionary file (a JSON array) to the registry; a
// missing or malformed file leaves it unchanged.
void loadChannelsDescriptionFile(const QString &path);
void clearChannelsDescription();
// Deletes the registry; a later access creates a new, empty one.
void releaseChannelsDescriptionRegistry();

// The dictionary's place beside the program.
QString channelsDescriptionFilePath();

} // namespace OXTServer
