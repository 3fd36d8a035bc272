#pragma once

#include <QList>
#include <QUuid>
#include <QWidget>

namespace OXTCore {
class COXTBaseArchiveState;
class COXTBaseDeviceState;
class COXTBaseInterviewInfo;
class COXTBaseKernelInfo;
class COXTMessage;
} // namespace OXTCore

class QCheckBox;
class QSpinBox;

namespace OXTGui {

// The device-kind part of the interview tab of the add or change device
// dialog: it makes the kind's objects of a new device, shows a stored kernel
// info and lists what the operator changed as change records.
class CBaseInterviewWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CBaseInterviewWidget(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    virtual OXTCore::COXTBaseKernelInfo *createKernelInfo();
    virtual OXTCore::COXTBaseInterviewInfo *createInterviewInfo();
    virtual OXTCore::COXTBaseDeviceState *createDeviceState();
    virtual OXTCore::COXTBaseArchiveState *createArchiveState();
    virtual void setKernelInfo(const OXTCore::COXTBaseKernelInfo *kernelInfo);
    virtual void setInterviewInfo(const OXTCore::COXTBaseInterviewInfo *interviewInfo);
    virtual void collectChanges(OXTCore::COXTMessage **message, const OXTCore::COXTBaseKernelInfo *kernelInfo,
                                const OXTCore::COXTBaseInterviewInfo *interviewInfo, const QUuid &deviceGuid);
    virtual QList<QWidget *> getInputWidgets() const;
    virtual bool checkParameters();

    // The widget of a device kind (1 to 6; the base for any other).
    static CBaseInterviewWidget *create(int deviceType, QWidget *parent);
};

// Model 7 and the portable memory unit: network code and read pointer.
class CKVT80NetCodeInterviewWidget : public CBaseInterviewWidget
{
    Q_OBJECT

public:
    OXTCore::COXTBaseDeviceState *createDeviceState() override;
    void setKernelInfo(const OXTCore::COXTBaseKernelInfo *kernelInfo) override;
    void collectChanges(OXTCore::COXTMessage **message, const OXTCore::COXTBaseKernelInfo *kernelInfo,
                        const OXTCore::COXTBaseInterviewInfo *interviewInfo, const QUuid &deviceGuid) override;
    QList<QWidget *> getInputWidgets() const override;

protected:
    CKVT80NetCodeInterviewWidget(const char *formName, int kernelClassId, QWidget *parent, Qt::WindowFlags flags);
    // The kind's kernel info with the two fields.
    OXTCore::COXTBaseKernelInfo *fillKernelInfo(OXTCore::COXTBaseKernelInfo *kernelInfo) const;

    int m_kernelClassId;
    QSpinBox *m_networkCode;
    QSpinBox *m_readPointer;
    // The stored read pointer as shown: outside 1..3 it is kept until the
    // operator sets a value.
    int m_shownReadPointer = -1;
};

class CKVT80Model7InterviewWidget : public CKVT80NetCodeInterviewWidget
{
    Q_OBJECT

public:
    explicit CKVT80Model7InterviewWidget(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    OXTCore::COXTBaseKernelInfo *createKernelInfo() override;
    OXTCore::COXTBaseArchiveState *createArchiveState() override;
};

class CPortableMemoryUnitInterviewWidget : public CKVT80NetCodeInterviewWidget
{
    Q_OBJECT

public:
    explicit CPortableMemoryUnitInterviewWidget(QWidget *parent = nullptr,
                                                Qt::WindowFlags flags = Qt::WindowFlags());

    OXTCore::COXTBaseKernelInfo *createKernelInfo() override;
    OXTCore::COXTBaseArchiveState *createArchiveState() override;
};

class CKVT80Model14InterviewWidget : public CBaseInterviewWidget
{
    Q_OBJECT

public:
    explicit CKVT80Model14InterviewWidget(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    OXTCore::COXTBaseKernelInfo *createKernelInfo() override;
    OXTCore::COXTBaseDeviceState *createDeviceState() override;
    OXTCore::COXTBaseArchiveState *createArchiveState() override;
    void setKernelInfo(const OXTCore::COXTBaseKernelInfo *kernelInfo) override;
    void collectChanges(OXTCore::COXTMessage **message, const OXTCore::COXTBaseKernelInfo *kernelInfo,
                        const OXTCore::COXTBaseInterviewInfo *interviewInfo, const QUuid &deviceGuid) override;
    QList<QWidget *> getInputWidgets() const override;

private:
    QSpinBox *m_readPointer;
    QCheckBox *m_askGpsGlonass;
    int m_shownReadPointer = -1;
};

class CKVT80Model14VCInterviewWidget : public CBaseInterviewWidget
{
    Q_OBJECT

public:
    using CBaseInterviewWidget::CBaseInterviewWidget;
    OXTCore::COXTBaseKernelInfo *createKernelInfo() override;
};

class CVideoreg10InterviewWidget : public CBaseInterviewWidget
{
    Q_OBJECT

public:
    using CBaseInterviewWidget::CBaseInterviewWidget;
    OXTCore::COXTBaseKernelInfo *createKernelInfo() override;
    OXTCore::COXTBaseDeviceState *createDeviceState() override;
};

class CVideoreg11InterviewWidget : public CBaseInterviewWidget
{
    Q_OBJECT

public:
    using CBaseInterviewWidget::CBaseInterviewWidget;
    OXTCore::COXTBaseKernelInfo *createKernelInfo() override;
    OXTCore::COXTBaseDeviceState *createDeviceState() override;
};

} // namespace OXTGui
