#pragma once

#include <QMap>
#include <QStringList>
#include <QUuid>
#include <QWidget>

namespace OXTCore {
class COXTBaseConnectionInfo;
class COXTBaseKernelInfo;
class COXTKVT80SerialNumber;
class COXTMessage;
} // namespace OXTCore

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRegExpValidator;
class QSpinBox;

namespace OXTGui {

// A named spin box with its range and value, as the device forms use them.
QSpinBox *createSpinBox(QWidget *parent, const char *name, int minimum, int maximum, int value);

// Appends one change record to *message, creating the broadcast change
// message (Operation 13) on the first record.
void appendChangeRecord(OXTCore::COXTMessage **message, const QUuid &objectGuid, int baseClassId, int offset,
                        const QVariant &value, const QVariant &additionalInfo);

// The editor of one connection kind in the add or change device dialog: it
// builds a new connection info, shows a stored one, lists what the operator
// changed as change records and checks its fields.
class CBaseParametersWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CBaseParametersWidget(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // The id the dialog's serial-port request carries.
    QUuid requestGuid() const { return m_requestGuid; }

    virtual OXTCore::COXTBaseConnectionInfo *createConnectionInfo();
    virtual void fillKernelInfo(OXTCore::COXTBaseKernelInfo *kernelInfo);
    virtual void setConnectionInfo(const OXTCore::COXTBaseConnectionInfo *connectionInfo);
    virtual void setKernelInfo(const OXTCore::COXTBaseKernelInfo *kernelInfo);
    virtual void collectChanges(OXTCore::COXTMessage **message, const OXTCore::COXTBaseConnectionInfo *connectionInfo,
                                const OXTCore::COXTBaseKernelInfo *kernelInfo, const QUuid &deviceGuid);
    virtual QList<QWidget *> getInputWidgets() const;
    virtual bool checkParameters();

    // The widget of a connection kind (1 to 7); the serial text goes to kind 2.
    static CBaseParametersWidget *create(int connectionType, const QString &serialText, QWidget *parent);

protected:
    // Warns with the text, selects the editor's text and focuses it.
    void refuse(QLineEdit *edit, const QString &text);
    // The empty and pattern tests of a host field.
    bool checkHost(QLineEdit *edit);
    // No instrument has the serial number 0: the warning that says so, over
    // the serial field.
    void refuseZeroSerialNumber(QLineEdit *edit);

private:
    QUuid m_requestGuid;
};

class CComParametersWidget : public CBaseParametersWidget
{
    Q_OBJECT

public:
    explicit CComParametersWidget(const QStringList &ports = QStringList(), QWidget *parent = nullptr,
                                  Qt::WindowFlags flags = Qt::WindowFlags());

    void setAvailablePorts(const QStringList &ports);
    // A port chosen from the service's list or typed as a device path.
    bool hasPort() const;

signals:
    // The port text changed: chosen, typed or refilled.
    void signalPortChanged();

public:
    OXTCore::COXTBaseConnectionInfo *createConnectionInfo() override;
    void setConnectionInfo(const OXTCore::COXTBaseConnectionInfo *connectionInfo) override;
    void collectChanges(OXTCore::COXTMessage **message, const OXTCore::COXTBaseConnectionInfo *connectionInfo,
                        const OXTCore::COXTBaseKernelInfo *kernelInfo, const QUuid &deviceGuid) override;
    QList<QWidget *> getInputWidgets() const override;

private:
    QList<QComboBox *> valueCombos() const;

    QComboBox *m_port;
    QComboBox *m_baudRate;
    QComboBox *m_dataBits;
    QComboBox *m_direction;
    QComboBox *m_flowControl;
    QComboBox *m_parity;
    QComboBox *m_stopBits;
    bool m_portsAvailable = false;
    bool m_portPending = false;
    QString m_pendingPortName;
    // The value combos whose stored value had no item: they count as changed
    // only when the operator picks another item.
    QMap<int, int> m_unmatchedIndexes;
};

class CKVT80ControllerFilesParametersWidget : public CBaseParametersWidget
{
    Q_OBJECT

public:
    explicit CKVT80ControllerFilesParametersWidget(QWidget *parent = nullptr,
                                                   Qt::WindowFlags flags = Qt::WindowFlags());

    OXTCore::COXTBaseConnectionInfo *createConnectionInfo() override;
    void setConnectionInfo(const OXTCore::COXTBaseConnectionInfo *connectionInfo) override;
    void collectChanges(OXTCore::COXTMessage **message, const OXTCore::COXTBaseConnectionInfo *connectionInfo,
                        const OXTCore::COXTBaseKernelInfo *kernelInfo, const QUuid &deviceGuid) override;
    QList<QWidget *> getInputWidgets() const override;
    bool checkParameters() override;

private:
    QLineEdit *m_folder;
};

class CKVT80TcpParametersWidget : public CBaseParametersWidget
{
    Q_OBJECT

public:
    explicit CKVT80TcpParametersWidget(const QString &serialText = QStringLiteral("0000000000000000"),
                                       QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    OXTCore::COXTBaseConnectionInfo *createConnectionInfo() override;
    void setConnectionInfo(const OXTCore::COXTBaseConnectionInfo *connectionInfo) override;
    void collectChanges(OXTCore::COXTMessage **message, const OXTCore::COXTBaseConnectionInfo *connectionInfo,
                        const OXTCore::COXTBaseKernelInfo *kernelInfo, const QUuid &deviceGuid) override;
    QList<QWidget *> getInputWidgets() const override;
    bool checkParameters() override;

public slots:
    void slotCheckBoxUseSerialNumberStateChanged(int state);

private:
    OXTCore::COXTKVT80SerialNumber *readSerialNumber() const;

    QCheckBox *m_useSerialNumber;
    QSpinBox *m_netAddress;
    QLineEdit *m_serialNumber;
};

class CTcpParametersWidget : public CBaseParametersWidget
{
    Q_OBJECT

public:
    explicit CTcpParametersWidget(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    OXTCore::COXTBaseConnectionInfo *createConnectionInfo() override;
    void setConnectionInfo(const OXTCore::COXTBaseConnectionInfo *connectionInfo) override;
    void collectChanges(OXTCore::COXTMessage **message, const OXTCore::COXTBaseConnectionInfo *connectionInfo,
                        const OXTCore::COXTBaseKernelInfo *kernelInfo, const QUuid &deviceGuid) override;
    QList<QWidget *> getInputWidgets() const override;
    bool checkParameters() override;

protected:
    CTcpParametersWidget(const char *formName, QWidget *parent, Qt::WindowFlags flags);
    // Host, port and time-out against a stored info of class 67.
    void collectTcpChanges(OXTCore::COXTMessage **message, const OXTCore::COXTBaseConnectionInfo *connectionInfo,
                           const QUuid &deviceGuid);
    void fillTcpInfo(OXTCore::COXTBaseConnectionInfo *info) const;

    QLineEdit *m_host;
    QSpinBox *m_port;
    QSpinBox *m_connectionTimeout;
    // The stored time-out as shown, whole seconds: it counts as changed only
    // when the operator sets another value.
    int m_shownTimeout = -1;
};

class CTcpThroughReceiverParametersWidget : public CTcpParametersWidget
{
    Q_OBJECT

public:
    explicit CTcpThroughReceiverParametersWidget(QWidget *parent = nullptr,
                                                 Qt::WindowFlags flags = Qt::WindowFlags());

    OXTCore::COXTBaseConnectionInfo *createConnectionInfo() override;
    void fillKernelInfo(OXTCore::COXTBaseKernelInfo *kernelInfo) override;
    void setConnectionInfo(const OXTCore::COXTBaseConnectionInfo *connectionInfo) override;
    void setKernelInfo(const OXTCore::COXTBaseKernelInfo *kernelInfo) override;
    void collectChanges(OXTCore::COXTMessage **message, const OXTCore::COXTBaseConnectionInfo *connectionInfo,
                        const OXTCore::COXTBaseKernelInfo *kernelInfo, const QUuid &deviceGuid) override;
    QList<QWidget *> getInputWidgets() const override;
    bool checkParameters() override;

    // The serial text as a hexadecimal number in serial mode, else 0.
    quint32 getSerialNumber() const;

public slots:
    void slotCheckBoxUseSerialNumberStateChanged(int state);

private:
    quint32 networkAddress() const;

    QCheckBox *m_useSerialNumber;
    QSpinBox *m_netAddress;
    QLineEdit *m_serialNumber;
};

class CAuthRequestParametersWidget : public CBaseParametersWidget
{
    Q_OBJECT

public:
    explicit CAuthRequestParametersWidget(int connectionType, QWidget *parent = nullptr,
                                          Qt::WindowFlags flags = Qt::WindowFlags());

    // The host the field starts with for a kind (a setting; empty for others).
    static QString defaultHost(int connectionType);
    static void setDefaultHost(int connectionType, const QString &host);

    OXTCore::COXTBaseConnectionInfo *createConnectionInfo() override;
    void setConnectionInfo(const OXTCore::COXTBaseConnectionInfo *connectionInfo) override;
    void collectChanges(OXTCore::COXTMessage **message, const OXTCore::COXTBaseConnectionInfo *connectionInfo,
                        const OXTCore::COXTBaseKernelInfo *kernelInfo, const QUuid &deviceGuid) override;
    QList<QWidget *> getInputWidgets() const override;
    bool checkParameters() override;

public slots:
    void slotCheckBoxDefaultStateChanged(int state);

private:
    int m_connectionType;
    QLineEdit *m_host;
    QCheckBox *m_default;
    QLineEdit *m_user;
    QLineEdit *m_password;
};

} // namespace OXTGui
