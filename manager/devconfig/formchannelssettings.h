#pragma once

#include <QUuid>

#include "widgets/managerdialog.h"

namespace OXTCore {
class COXTBaseChannelSettings;
class COXTMessage;
} // namespace OXTCore

class QComboBox;
class QPushButton;
class QVBoxLayout;

namespace OXTGui {

class CBaseChannelSettingsWidget;

// The limits and alarms of one device's channels. Each channel's settings
// are copied twice when the dialog opens: a reference and a working copy the
// editor changes, so edits survive switching channels. After exec() returned
// Accepted the opener sends createMessage(), which holds only the channels
// that differ.
class CFormChannelsSettings : public CManagerSavedGeometryDialog
{
    Q_OBJECT

public:
    static constexpr int ReferenceRole = Qt::UserRole;
    static constexpr int WorkingCopyRole = Qt::UserRole + 1;

    CFormChannelsSettings(const QUuid &connectionGuid, const QUuid &deviceGuid, QWidget *parent = nullptr,
                          Qt::WindowFlags flags = Qt::WindowFlags());
    ~CFormChannelsSettings() override;

    // Message 11 with the changed channels; null when none changed. The caller owns it.
    OXTCore::COXTMessage *createMessage() const;

    QString formName() const override { return QStringLiteral("FormChannelsSettings"); }

public slots:
    // Refuses, saying why, edited thresholds out of the editors' order; the
    // channel and the value to correct are shown.
    void accept() override;
    void slotLoadSettings() override;
    void slotChannelCurrentIndexChanged(int index);
    void slotConnectionSystemDeinitialized(const QUuid &connectionGuid);
    void slotConnectionDeletedDevice(const QUuid &connectionGuid, const QUuid &deviceGuid);

private:
    void buildForm();
    void loadChannels();
    OXTCore::COXTBaseChannelSettings *settingsAt(int index, int role) const;

    QUuid m_connectionGuid;
    QUuid m_deviceGuid;
    QComboBox *m_channel = nullptr;
    QVBoxLayout *m_settingsLayout = nullptr;
    QPushButton *m_ok = nullptr;
    CBaseChannelSettingsWidget *m_editor = nullptr;
};

} // namespace OXTGui
