/*
 * Provides the per-device-type widgets that edit how a device is polled. create() picks the widget
 * for a type number. For a new device the create functions build its kernel, interview, device
 * state and archive state objects, taking kernel values from the editors where there are any. For
 * an existing one, setKernelInfo() loads the editors and collectChanges() later appends a record
 * for each property that differs. The load must come first, since it also remembers the read
 * pointer that was shown, which collectChanges() compares against.
 */
#include "interviewwidgets.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "devconfig/parameterswidgets.h"
#include "model/archivestate.h"
#include "model/kernelinfo.h"
#include "model/states.h"

using namespace OXTCore;

namespace OXTGui {

namespace {

// The form argument is the translation context, so a caption shared by two widgets is translated
// separately for each.
QLabel *label(QWidget *parent, const char *name, const char *form, const char *text)
{
    auto *result = new QLabel(QCoreApplication::translate(form, text), parent);
    result->setObjectName(QLatin1String(name));
    return result;
}

// The layout comes back without a parent; the caller has to install it with setLayout() or nest it
// in another layout. Zero margins keep the rows flush with the widget's edges.
QFormLayout *formLayout()
{
    auto *layout = new QFormLayout;
    layout->setObjectName(QStringLiteral("formLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

} // namespace

CBaseInterviewWidget::CBaseInterviewWidget(QWidget *parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

COXTBaseKernelInfo *CBaseInterviewWidget::createKernelInfo()
{
    return new COXTBaseKernelInfo;
}

// Starting values for a device that has not been polled yet: neither available nor active, yet
// with a good connection, and with the moment of creation as its last available time. No editor
// feeds into them.
COXTBaseInterviewInfo *CBaseInterviewWidget::createInterviewInfo()
{
    auto *info = new COXTBaseInterviewInfo;
    info->setAvailable(false);
    info->setActive(false);
    info->setGoodConnect(true);
    info->setTimeout(60000);
    info->setLastAvailableDateTime(QDateTime::currentDateTime());
    return info;
}

COXTBaseDeviceState *CBaseInterviewWidget::createDeviceState()
{
    return COXTBaseDeviceState::createDefault();
}

COXTBaseArchiveState *CBaseInterviewWidget::createArchiveState()
{
    return new COXTBaseArchiveState;
}

// These three do nothing, so a widget that doesn't override them shows no stored values and
// reports no changes.
void CBaseInterviewWidget::setKernelInfo(const COXTBaseKernelInfo *) {}
void CBaseInterviewWidget::setInterviewInfo(const COXTBaseInterviewInfo *) {}
void CBaseInterviewWidget::collectChanges(COXTMessage **, const COXTBaseKernelInfo *, const COXTBaseInterviewInfo *,
                                          const QUuid &)
{
}

QList<QWidget *> CBaseInterviewWidget::getInputWidgets() const
{
    return {};
}

// The base has no input that could be refused.
bool CBaseInterviewWidget::checkParameters()
{
    return true;
}

// An unknown type still yields a widget, the plain base one, so the caller need not handle null.
// That widget has no editors and creates the base kernel, device state and archive state objects.
// A new device type needs its own case here, or it silently falls back to those.
CBaseInterviewWidget *CBaseInterviewWidget::create(int deviceType, QWidget *parent)
{
    switch (deviceType) {
    case 1:
        return new CKVT80Model7InterviewWidget(parent);
    case 2:
        return new CKVT80Model14InterviewWidget(parent);
    case 3:
        return new CKVT80Model14VCInterviewWidget(parent);
    case 4:
        return new CPortableMemoryUnitInterviewWidget(parent);
    case 5:
        return new CVideoreg10InterviewWidget(parent);
    case 6:
        return new CVideoreg11InterviewWidget(parent);
    default:
        return new CBaseInterviewWidget(parent);
    }
}

// ---------------------------------------------------------------------------

CKVT80NetCodeInterviewWidget::CKVT80NetCodeInterviewWidget(const char *form, int kernelClassId, QWidget *parent,
                                                           Qt::WindowFlags flags)
    : CBaseInterviewWidget(parent, flags), m_kernelClassId(kernelClassId)
{
    // The form name comes from the subclass and is both object name and translation context, so
    // the two subclasses share these rows but not their translations.
    setObjectName(QLatin1String(form));
    setWindowTitle(QCoreApplication::translate(form, "Form"));
    resize(245, 46);
    m_networkCode = createSpinBox(this, "spinBoxNetworkCode", 0, 65535, 0);
    m_readPointer = createSpinBox(this, "spinBoxReadPointer", 1, 3, 1);
    auto *layout = formLayout();
    layout->addRow(label(this, "labelNetworkCode", form, "Network code:"), m_networkCode);
    layout->addRow(label(this, "labelReadPointer", form, "Read pointer:"), m_readPointer);
    setLayout(layout);
    setTabOrder(m_networkCode, m_readPointer);
}

// Fills the object it is given and returns the same pointer, so a subclass can create and fill in
// one expression. The cast is unchecked: the argument must derive from COXTKVT80BaseKernelInfo, as
// the kernel classes of both subclasses do.
COXTBaseKernelInfo *CKVT80NetCodeInterviewWidget::fillKernelInfo(COXTBaseKernelInfo *kernelInfo) const
{
    auto *kernel = static_cast<COXTKVT80BaseKernelInfo *>(kernelInfo);
    kernel->setNetCode(quint16(m_networkCode->value()));
    kernel->setReadPtr(quint8(m_readPointer->value()));
    return kernel;
}

COXTBaseDeviceState *CKVT80NetCodeInterviewWidget::createDeviceState()
{
    return COXTKVT80DeviceState::createDefault();
}

void CKVT80NetCodeInterviewWidget::setKernelInfo(const COXTBaseKernelInfo *kernelInfo)
{
    // Null or a kernel of another kind leaves the editors and the remembered read pointer as they
    // were. The kind test is also what makes the static_cast below valid.
    if (!kernelInfo || !isKindOf(kernelInfo, m_kernelClassId))
        return;
    const auto *kernel = static_cast<const COXTKVT80BaseKernelInfo *>(kernelInfo);
    m_networkCode->setValue(kernel->netCode());
    m_readPointer->setValue(kernel->readPtr());
    // Read back from the spin box and not from the kernel, because the box holds only 1 to 3 and
    // may show something other than the stored value.
    m_shownReadPointer = m_readPointer->value();
}

void CKVT80NetCodeInterviewWidget::collectChanges(COXTMessage **message, const COXTBaseKernelInfo *kernelInfo,
                                                  const COXTBaseInterviewInfo *, const QUuid &deviceGuid)
{
    if (!kernelInfo || !isKindOf(kernelInfo, m_kernelClassId))
        return;
    const auto *kernel = static_cast<const COXTKVT80BaseKernelInfo *>(kernelInfo);
    // Both properties belong to the family's base class, so the records carry its class id, while
    // the check above uses the id of the concrete kernel class.
    const int familyClass = COXTKVT80BaseKernelInfo::ClassID;
    const int code = quint16(m_networkCode->value());
    if (code != kernel->netCode())
        appendChangeRecord(message, kernel->objectGuid(), familyClass, COXTKVT80BaseKernelInfo::NetCodePropertyId, code, QVariant(deviceGuid));
    const int pointer = quint8(m_readPointer->value());
    // The second test keeps a value the box had to clamp from counting as an edit. With 0 stored,
    // the box shows 1 and 1 is remembered: 1 differs from 0, but the user changed nothing, so no
    // record is added. Choosing 2 differs from both and is recorded.
    if (pointer != kernel->readPtr() && m_readPointer->value() != m_shownReadPointer)
        appendChangeRecord(message, kernel->objectGuid(), familyClass, COXTKVT80BaseKernelInfo::ReadPtrPropertyId, pointer,
                           QVariant(deviceGuid));
}

QList<QWidget *> CKVT80NetCodeInterviewWidget::getInputWidgets() const
{
    // Listed in tab order. A new editor has to be added here as well as to the fill, load and
    // collect functions.
    return {m_networkCode, m_readPointer};
}

CKVT80Model7InterviewWidget::CKVT80Model7InterviewWidget(QWidget *parent, Qt::WindowFlags flags)
    : CKVT80NetCodeInterviewWidget("WidgetKVT80Model7Interview", COXTKVT80Model7KernelInfo::ClassID, parent, flags)
{
}

COXTBaseKernelInfo *CKVT80Model7InterviewWidget::createKernelInfo()
{
    return fillKernelInfo(new COXTKVT80Model7KernelInfo);
}

COXTBaseArchiveState *CKVT80Model7InterviewWidget::createArchiveState()
{
    return new COXTKVT80Model7ArchiveState;
}

CPortableMemoryUnitInterviewWidget::CPortableMemoryUnitInterviewWidget(QWidget *parent, Qt::WindowFlags flags)
    : CKVT80NetCodeInterviewWidget("WidgetPortableMemoryUnitInterview", COXTPortableMemoryUnitKernelInfo::ClassID,
                                   parent, flags)
{
    setMaximumHeight(64);
    // Replaces the 0 set by the base constructor, so a new unit gets network code 255 unless the
    // user changes it. A later setKernelInfo() overwrites it with the stored code.
    m_networkCode->setValue(255);
}

COXTBaseKernelInfo *CPortableMemoryUnitInterviewWidget::createKernelInfo()
{
    return fillKernelInfo(new COXTPortableMemoryUnitKernelInfo);
}

COXTBaseArchiveState *CPortableMemoryUnitInterviewWidget::createArchiveState()
{
    // The portable memory unit shares the model 7 archive state class, although its kernel class
    // is its own.
    return new COXTKVT80Model7ArchiveState;
}

// ---------------------------------------------------------------------------

CKVT80Model14InterviewWidget::CKVT80Model14InterviewWidget(QWidget *parent, Qt::WindowFlags flags)
    : CBaseInterviewWidget(parent, flags)
{
    const char *form = "WidgetKVT80Model14Interview";
    setObjectName(QLatin1String(form));
    setWindowTitle(QCoreApplication::translate(form, "Form"));
    resize(200, 45);
    m_readPointer = createSpinBox(this, "spinBoxReadPointer", 1, 3, 1);
    m_askGpsGlonass = new QCheckBox(QCoreApplication::translate(form, "Ask GPS/GLONASS data"), this);
    m_askGpsGlonass->setObjectName(QStringLiteral("checkBoxAskGpsGlonassData"));
    auto *rows = formLayout();
    rows->addRow(label(this, "labelReadPointer", form, "Read pointer:"), m_readPointer);
    auto *outer = new QVBoxLayout;
    outer->setObjectName(QStringLiteral("verticalLayout"));
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(rows);
    outer->addWidget(m_askGpsGlonass);
    setLayout(outer);
    setTabOrder(m_readPointer, m_askGpsGlonass);
}

COXTBaseKernelInfo *CKVT80Model14InterviewWidget::createKernelInfo()
{
    // This model's editors have no network code, so that property keeps whatever the kernel's
    // constructor gave it.
    auto *kernel = new COXTKVT80Model14KernelInfo;
    kernel->setReadPtr(quint8(m_readPointer->value()));
    kernel->setAskGeoInformation(m_askGpsGlonass->isChecked());
    return kernel;
}

COXTBaseDeviceState *CKVT80Model14InterviewWidget::createDeviceState()
{
    return COXTKVT80DeviceState::createDefault();
}

COXTBaseArchiveState *CKVT80Model14InterviewWidget::createArchiveState()
{
    return new COXTKVT80Model14ArchiveState;
}

void CKVT80Model14InterviewWidget::setKernelInfo(const COXTBaseKernelInfo *kernelInfo)
{
    // A kernel of another class gives null here, and the editors keep their values.
    const auto *kernel = objectCast<COXTKVT80Model14KernelInfo>(kernelInfo);
    if (!kernel)
        return;
    m_readPointer->setValue(kernel->readPtr());
    m_shownReadPointer = m_readPointer->value();
    m_askGpsGlonass->setChecked(kernel->askGeoInformation());
}

void CKVT80Model14InterviewWidget::collectChanges(COXTMessage **message, const COXTBaseKernelInfo *kernelInfo,
                                                  const COXTBaseInterviewInfo *, const QUuid &deviceGuid)
{
    const auto *kernel = objectCast<COXTKVT80Model14KernelInfo>(kernelInfo);
    if (!kernel)
        return;
    const int pointer = quint8(m_readPointer->value());
    // Clamping is handled as in the network code widget: a stored 5 is shown as 3, and nothing is
    // recorded until the user picks 1 or 2.
    if (pointer != kernel->readPtr() && m_readPointer->value() != m_shownReadPointer)
        appendChangeRecord(message, kernel->objectGuid(), COXTKVT80BaseKernelInfo::ClassID, COXTKVT80BaseKernelInfo::ReadPtrPropertyId, pointer,
                           QVariant(deviceGuid));
    // A check box shows a stored flag exactly, so a plain comparison is enough. The flag belongs
    // to the model 14 class, so its record carries that class id, unlike the read pointer's; one
    // call can therefore append records under two class ids.
    if (m_askGpsGlonass->isChecked() != kernel->askGeoInformation())
        appendChangeRecord(message, kernel->objectGuid(), COXTKVT80Model14KernelInfo::ClassID,
                           COXTKVT80Model14KernelInfo::AskGeoInformationPropertyId, m_askGpsGlonass->isChecked(), QVariant(deviceGuid));
}

QList<QWidget *> CKVT80Model14InterviewWidget::getInputWidgets() const
{
    return {m_readPointer, m_askGpsGlonass};
}

// ---------------------------------------------------------------------------

COXTBaseKernelInfo *CKVT80Model14VCInterviewWidget::createKernelInfo()
{
    // No editor values are copied in, so the kernel keeps its constructor's defaults. The same
    // holds for the two Videoreg kernels below.
    return new COXTKVT80Model14VCKernelInfo;
}

COXTBaseKernelInfo *CVideoreg10InterviewWidget::createKernelInfo()
{
    return new COXTVideoreg10KernelInfo;
}

COXTBaseDeviceState *CVideoreg10InterviewWidget::createDeviceState()
{
    // Videoreg 10 and 11 have separate kernel classes but start from the same default state class.
    return COXTBaseVideoregState::createDefault();
}

COXTBaseKernelInfo *CVideoreg11InterviewWidget::createKernelInfo()
{
    return new COXTVideoreg11KernelInfo;
}

COXTBaseDeviceState *CVideoreg11InterviewWidget::createDeviceState()
{
    return COXTBaseVideoregState::createDefault();
}

} // namespace OXTGui
