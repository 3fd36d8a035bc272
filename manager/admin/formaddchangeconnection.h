#pragma once

#include "widgets/managerdialog.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace OXTGui {

// The settings of one server connection: name, address, login and
// password, the three switches and the transport time-outs in seconds. It
// collects and checks them; the connections tree stores them.
class CFormAddChangeConnection : public CManagerSavedGeometryDialog
{
    Q_OBJECT

public:
    enum EField { FieldName, FieldHost, FieldPort, FieldLogin, FieldAskPassword, FieldAutoConnect, FieldAutoReconnect };

    explicit CFormAddChangeConnection(bool addressEditable, QWidget *parent = nullptr,
                                      Qt::WindowFlags flags = Qt::WindowFlags());

    QString name() const;
    QString host() const;
    quint16 port() const;
    QString login() const;
    QString password() const;
    bool askPassword() const;
    bool autoConnection() const;
    bool autoReconnection() const;
    int reconnectTimeout() const;
    int connectionTimeout() const;
    int waitAnswerTimeout() const;
    int waitWriteDataTimeout() const;
    quint16 attemptsOfResendData() const;

    void setName(const QString &name);
    void setHost(const QString &host);
    void setPort(quint16 port);
    void setLogin(const QString &login);
    // Fills the password and its confirmation.
    void setPassword(const QString &password);
    void setAskPassword(bool on);
    void setAutoConnection(bool on);
    void setAutoReconnection(bool on);
    void setReconnectTimeout(int seconds);
    void setConnectionTimeout(int seconds);
    void setWaitAnswerTimeout(int seconds);
    void setWaitWriteDataTimeout(int seconds);
    void setAttemptsOfResendData(int count);

    void setFocusField(int field);
    // A host the dialog takes: a dotted IPv4 address or a lower-case dotted name.
    static bool isAcceptedHost(const QString &host);

    QString formName() const override;

public slots:
    void accept() override;

private:
    void refuse(const QString &text, QWidget *field);

    QLineEdit *m_name = nullptr;
    QLineEdit *m_host = nullptr;
    QSpinBox *m_port = nullptr;
    QLineEdit *m_login = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_confirmPassword = nullptr;
    QCheckBox *m_askPassword = nullptr;
    QCheckBox *m_autoConnect = nullptr;
    QCheckBox *m_autoReconnect = nullptr;
    QSpinBox *m_reconnectTimeout = nullptr;
    QSpinBox *m_connectionTimeout = nullptr;
    QSpinBox *m_waitAnswerTimeout = nullptr;
    QSpinBox *m_waitWriteDataTimeout = nullptr;
    QSpinBox *m_attempts = nullptr;
};

} // namespace OXTGui
