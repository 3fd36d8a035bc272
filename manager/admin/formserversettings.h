#pragma once

#include <QList>
#include <QUuid>
#include <QVariant>

#include "widgets/managerdialog.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace OXTClient {
class CClientConnection;
}

namespace OXTCore {
class COXTMessage;
class COXTServerSettings;
}

namespace OXTGui {

// The editor of a service's tunable settings: the chosen server's mirrored
// settings on seven tabs. OK and Apply send what the operator changed as one
// change message; "Save configuration" asks the service for a configuration
// backup at once. Nothing here writes into a mirror: it changes when the
// service broadcasts the change back.
class CFormServerSettings : public CManagerSavedGeometryDialog
{
    Q_OBJECT

public:
    explicit CFormServerSettings(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CFormServerSettings() override;

    QString formName() const override { return QStringLiteral("FormServerSettings"); }

    // Chooses the connection, when the combo lists it, and loads it.
    bool selectConnection(const QUuid &connectionGuid);
    QUuid currentConnectionGuid() const;

    // True when any control differs from what it showed after the last load
    // or send.
    bool isChanged() const;

public slots:
    void slotServerConnectionComboCurrentIndexChanged(int index);
    void slotConnectionSystemInitialized(const QUuid &connectionGuid);
    void slotConnectionSystemDeinitialized(const QUuid &connectionGuid);
    void slotPushButtonDataBaseBrowsePath(bool checked = false);
    void slotPushButtonMediaArchiveBrowsePath(bool checked = false);
    void slotPushButtonApply(bool checked = false);
    void accept() override;
    void slotPushButtonMakeBackup(bool signalFromMainForm = false);
    void slotLoadSettings() override;
    void slotFinished() override;

private slots:
    // Every control's change: Apply follows isChanged.
    void slotControlChanged();

private:
    enum class ESendResult { NothingSent, Sent, SentWithDatabasePath, Refused };

    void buildForm();
    void fitToTexts();
    QWidget *buildPage(int tab);
    void addControlRow(QWidget *page, QGridLayout *grid, int row, int index);
    void fillServerConnections(const QUuid &leaving = QUuid());
    void setSettingsEnabled(bool enabled);
    void connectControls();
    void refillKeepingChoice(const QUuid &leaving, bool deinitialized);
    // The chosen connection when it is connected and its mirror holds
    // settings; null otherwise.
    OXTClient::CClientConnection *chosenConnection() const;
    void loadSettings(const OXTCore::COXTServerSettings *settings);
    // The value a control shows now, in the control's unit (paths trimmed).
    QVariant shownValue(int index) const;
    void rememberShownValues();
    ESendResult sendChanges();
    // A changed path that is not absolute: its label, or empty when every
    // changed path is.
    QString relativePathLabel() const;
    void showConfirmation(const QString &text);
    void browseInto(QLineEdit *edit);
    void addPortNote(QWidget *page, QGridLayout *grid, int row, int offset);
    void showClientsPortInUse(const OXTClient::CClientConnection *connection);

    QComboBox *m_comboBoxServerConnection = nullptr;
    QTabWidget *m_tabWidget = nullptr;
    QPushButton *m_pushButtonOK = nullptr;
    QPushButton *m_pushButtonCancel = nullptr;
    QPushButton *m_pushButtonApply = nullptr;
    QPushButton *m_pushButtonSaveConfiguration = nullptr;
    QPushButton *m_pushButtonDataBaseBrowsePath = nullptr;
    QPushButton *m_pushButtonMediaArchiveBrowsePath = nullptr;
    // Beside the configured ports: the clients port this connection reached
    // the service on, and what a start-up override means for the other.
    QLabel *m_labelClientsPortInUse = nullptr;
    QLabel *m_labelKVT80PortNote = nullptr;
    // One control per row of the settings table, in its order.
    QList<QWidget *> m_controls;
    // What each control showed after the last load or send.
    QList<QVariant> m_baseline;
};

} // namespace OXTGui
