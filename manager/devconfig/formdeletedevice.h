#pragma once

#include <QList>
#include <QMap>
#include <QUuid>

#include "widgets/managerdialog.h"

class QCheckBox;

namespace OXTGui {

// Asks whether the selected devices (device GUIDs per connection GUID) are to
// be deleted, and whether their archives go too. A video unit cannot keep
// its archive: when every selected device is one, the archive choice is
// ticked and hidden; in a mixed selection the choice is the instruments'
// and the opener deletes the video units with their archives.
class CFormDeleteDevice : public CManagerSavedGeometryDialog
{
    Q_OBJECT

public:
    using TDevices = QMap<QUuid, QList<QUuid>>;

    CFormDeleteDevice(bool deleteArchive, const TDevices &devices = TDevices(), QWidget *parent = nullptr,
                      Qt::WindowFlags flags = Qt::WindowFlags());

    bool isDeleteArchive() const;
    QString formName() const override { return QStringLiteral("FormDeleteDevice"); }

    // The video units among the devices, of the connections that are connected.
    static TDevices videoUnits(const TDevices &devices);

private:
    QCheckBox *m_deleteArchive = nullptr;
};

} // namespace OXTGui
