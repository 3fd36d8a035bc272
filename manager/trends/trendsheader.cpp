/*
 * Runs a strip of source controls and reports a changed choice as the new connection and device
 * GUIDs together with the previous ones. The base class fills the combo boxes and calls
 * selectionChanged; announce then emits the signal and moves the last announced GUIDs forward. The
 * constructor lays out the form, hands it to the base class, fills the boxes and connects them
 * last, so that building announces nothing. When connections go down or come up, the two system
 * slots refill the boxes and bring back a choice saved while a single entry was listed.
 */
#include "trends/trendsheader.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <limits>

namespace OXTGui {

namespace {

// Maximum strip height without and with the horizontal scroll bar; the 10 extra pixels make room
// for the bar.
constexpr int kNarrowHeight = 40;
constexpr int kScrollingHeight = 50;
// Qt's own upper limit for widget sizes, so a maximum size built with it restricts the height
// alone.
constexpr int kUnboundedWidth = 16777215;

} // namespace

void STrendsHeaderForm::setupUi(QWidget *form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("TrendsHeader"));
    form->resize(932, 30);
    form->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    form->setMinimumSize(500, 20);
    form->setMaximumSize(kUnboundedWidth, kNarrowHeight);

    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    verticalLayout->setSizeConstraint(QLayout::SetNoConstraint);

    scrollArea = new QScrollArea(form);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    scrollArea->setMaximumHeight(kScrollingHeight);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // The contents stretch with the strip, which lets the expanding spacer work; once their
    // minimum width no longer fits, the horizontal bar appears.
    scrollArea->setWidgetResizable(true);
    scrollArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    scrollAreaWidgetContents = new QWidget;
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    scrollAreaWidgetContents->setGeometry(0, 0, 932, 30);
    scrollAreaWidgetContents->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    scrollAreaWidgetContents->setMaximumHeight(35);
    horizontalLayout_3 = new QHBoxLayout(scrollAreaWidgetContents);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->setContentsMargins(0, 0, 0, 0);

    horizontalLayoutMain = new QHBoxLayout;
    horizontalLayoutMain->setObjectName(QStringLiteral("horizontalLayoutMain"));
    setupRow(scrollAreaWidgetContents, horizontalLayoutMain);
    spacerAfterChoice = new QSpacerItem(40, 20, QSizePolicy::Preferred, QSizePolicy::Minimum);
    horizontalLayoutMain->addItem(spacerAfterChoice);
    horizontalLayoutMiddle = new QHBoxLayout;
    horizontalLayoutMiddle->setObjectName(QStringLiteral("horizontalLayoutMiddle"));
    horizontalLayoutMain->addLayout(horizontalLayoutMiddle);
    spacerAfterMiddle = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayoutMain->addItem(spacerAfterMiddle);
    horizontalLayout_3->addLayout(horizontalLayoutMain);

    // Left empty here; buildSelection puts the settings button and the speed slider into it. The
    // expanding spacer before it pushes both to the right edge.
    horizontalLayoutTop = new QHBoxLayout;
    horizontalLayoutTop->setObjectName(QStringLiteral("horizontalLayoutTop"));
    horizontalLayout_3->addLayout(horizontalLayoutTop);
    scrollArea->setWidget(scrollAreaWidgetContents);
    verticalLayout->addWidget(scrollArea);

    retranslateUi(form);
}

void STrendsHeaderForm::retranslateUi(QWidget *form)
{
    retranslateRow(form, "TrendsHeader");
}

// ----------------------------------------------------------------- header

CTrendsHeader::CTrendsHeader(int ownerKind, QWidget *parent, Qt::WindowFlags flags)
    : CTrendSourceSelection(parent, flags)
    , m_ui(new STrendsHeaderForm)
    , m_ownerKind(ownerKind)
{
    m_ui->setupUi(this);
    // Takes the box pointers out of the form, so setupUi has to run first.
    buildSelection(*m_ui, m_ui->horizontalLayoutTop);
    // Nothing in this class enables the button again; the owner does that through
    // settingsButton().
    settingsButton()->setEnabled(false);
    // Filled here and not in the base constructor: fillInformation asks the virtual
    // listsDeviceType, and this class's version is reached only once the base part is complete.
    fillServerConnections();
    fillInformation();
    // The starting pair counts as already announced, so the first signal gives it as the previous
    // one.
    lastConnectionGuid = connectionGuid();
    lastDeviceGuid = deviceGuid();
    connectSelection();
}

CTrendsHeader::~CTrendsHeader()
{
    // Cuts the signals before the form goes. Deleting m_ui frees the struct of pointers alone; the
    // widgets belong to their Qt parents.
    disconnectSelection();
    delete m_ui;
    m_ui = nullptr;
}

// Lifts the base class's exclusion of two device types, so the strip offers devices of whatever
// type.
bool CTrendsHeader::listsDeviceType(int deviceType) const
{
    Q_UNUSED(deviceType)
    return true;
}

bool CTrendsHeader::hasSavedTrend() const
{
    return hasSavedTrendChoice();
}

bool CTrendsHeader::selectTrend(const QUuid &connectionGuid, int codeType, const QUuid &deviceGuid)
{
    return selectTrendQuietly(connectionGuid, codeType, deviceGuid);
}

void CTrendsHeader::announce(bool newIsCurrent, bool storeBoth)
{
    // Emitted before the last GUIDs are overwritten, because the receiver gets them as the
    // previous pair. Going from device A to B on connection X sends X, B, X, A.
    emit signalTrendsChanged(newIsCurrent ? connectionGuid() : lastConnectionGuid, deviceGuid(), lastConnectionGuid,
                             lastDeviceGuid);
    lastDeviceGuid = deviceGuid();
    if (storeBoth)
        lastConnectionGuid = connectionGuid();
}

void CTrendsHeader::selectionChanged(ESelectionChange change)
{
    // The other kinds of change leave the connection as it is, so they send the stored GUID and do
    // not overwrite it.
    const bool connectionChosen = change == ConnectionChosen;
    announce(connectionChosen, connectionChosen);
}

void CTrendsHeader::slotConnectionSystemDeinitialized(QUuid connectionGuid)
{
    Q_UNUSED(connectionGuid)
    QComboBox *connections = serverConnectionComboBox();
    if (connections->count() == 0)
        return;
    // Saved before the refill, which may replace the single entry by the placeholder and so lose
    // the choice.
    if (connections->count() == 1)
        saveCurrentTrend();
    // True means that the chosen connection is still listed and its box is connected again. On
    // false the box stays disconnected until the end of this slot, and just the one announcement
    // goes out.
    if (refillServerConnections(false))
        return;
    disconnectInformationCombo();
    fillInformation();
    announce(true, true);
    connectInformationCombo();
    connectServerConnectionCombo();
}

void CTrendsHeader::slotConnectionSystemInitialized(QUuid connectionGuid)
{
    Q_UNUSED(connectionGuid)
    QComboBox *connections = serverConnectionComboBox();
    if (connections->count() == 0)
        return;
    // Has to be worked out before the refill, which replaces the null-GUID placeholder that shows
    // no connection was listed.
    const bool restoring = connections->count() == 1
        && connections->itemData(0, Qt::UserRole).toUuid().isNull() && hasSavedTrend();
    refillServerConnections(true);
    if (connections->count() == 1) {
        // The type comes first, so that the fill below already lists rows of the saved type.
        if (restoring) {
            disconnectTypeCombo();
            typeOfInformationComboBox()->setCurrentIndex(
                lastIndexOfData(typeOfInformationComboBox(), savedCodeType));
            connectTypeCombo();
        }
        disconnectInformationCombo();
        fillInformation();
        // If the saved connection is not the one that came up, this returns false and the first
        // row stays chosen.
        if (restoring)
            selectTrendQuietly(savedConnectionGuid, savedCodeType, savedDeviceGuid);
        // Needed again because selectTrendQuietly connects the box on success.
        disconnectInformationCombo();
        announce(true, true);
        connectInformationCombo();
    }
    // A saved choice serves one return and is dropped even if it could not be restored.
    clearSavedTrend();
}

void CTrendsHeader::slotClickedSettings()
{
    emit signalOpenSettings();
}

void CTrendsHeader::slotShowChannel(QString brigadeName, QString connectionName)
{
    // The connection goes first, since changing it refills the device list in which the last step
    // searches. A text that is not found gives index -1 and clears that box's choice.
    serverConnectionComboBox()->setCurrentIndex(exactTextIndex(serverConnectionComboBox(), connectionName));
    typeOfInformationComboBox()->setCurrentIndex(0);
    informationComboBox()->setCurrentIndex(exactTextIndex(informationComboBox(), brigadeName));
}

void CTrendsHeader::insertWidget(int index, QWidget *widget, int stretch, Qt::Alignment alignment)
{
    if (!widget)
        return;
    QHBoxLayout *row = m_ui->horizontalLayoutMiddle;
    // With two items in the row, the indexes -1 and 7 both become 2, the end.
    if (index < 0 || index > row->count())
        index = row->count();
    row->insertWidget(index, widget, stretch, alignment);
}

void CTrendsHeader::updateMaximumHeight()
{
    const bool scrolling = m_ui->scrollArea->horizontalScrollBar()->isVisible();
    setMaximumSize(kUnboundedWidth, scrolling ? kScrollingHeight : kNarrowHeight);
}

void CTrendsHeader::resizeEvent(QResizeEvent *event)
{
    Q_UNUSED(event)
    if (!m_ui)
        return;
    // The largest int is clamped to the bar's maximum, so after a resize a strip too narrow for
    // its contents shows its right end, with the settings button and the slider.
    m_ui->scrollArea->horizontalScrollBar()->setSliderPosition(std::numeric_limits<int>::max());
    updateMaximumHeight();
}

} // namespace OXTGui
