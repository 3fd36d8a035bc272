/*
 * Shows a server's settings on tabbed pages and sends the ones the user edits back to that server.
 * The kControls table drives the form: a row describes a control, its page and how its value
 * converts, and m_controls and m_baseline run parallel to it by index. Choosing a connection
 * copies its mirrored settings into the controls under a read lock and then records what is shown
 * as the baseline. Apply and OK check ranges and paths, compare the controls with that baseline
 * and send the differences in one message. The pages must be built before anything is loaded, and
 * the baseline retaken after a load or a send.
 */
#include "formserversettings.h"

#include <limits>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <limits>

#include "admin/rightconnections.h"
#include "clientconnection.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "model/changeinfo.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/serversettings.h"
#include "platform/folders.h"
#include "widgets/spinboxguard.h"
#include "widgets/screenfit.h"

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTCore::COXTServerSettings;

namespace OXTGui {

namespace {

// The same number picks the connections listed in the combo box and goes into the change message,
// so both uses must keep sharing it.
constexpr int kSettingsRight = 24;
// The place of the lineEditDataBasePath row in kControls, counted from 0: 4 configuration rows, 3
// journal rows, 6 from the clients listener, 1 kernel row, 6 from the KVT80 listener and 2 more
// for KVT80 come before it, which makes 22. A row added or removed above it must change this
// number too, or sendChanges() reports a database move for the wrong setting.
constexpr int kDatabasePathIndex = 22;
// Must equal the context written in the QT_TRANSLATE_NOOP marks below: a mark only registers the
// text for translation, and formText() looks it up under this context at run time.
const char kContext[] = "DialogServerSettings";

// The kind decides the widget, the type of the value sent and the upper limit. UInt, Int and
// ULongLong are spin boxes that differ in the stored type, Bool is a check box, and Path is a line
// edit with a Browse button.
enum class EKind { UInt, Int, Bool, ULongLong, Path };

QString formText(const char *text)
{
    return QCoreApplication::translate(kContext, text);
}

} // namespace

// One setting: its control, where the control sits, and how the shown value
// converts to the stored one.
struct SServerSettingControl
{
    // Becomes the control's Qt object name. The two Browse slots find their line edits by it.
    const char *objectName;
    const char *label;
    // The limits are in the units shown on the form, before the factor is applied. Bool and Path
    // rows give 0 and 0, which are not read.
    int minimum;
    int maximum;
    // The number of the property in the server's settings. It goes into the change sent, and it is
    // also how the two port rows and the database path are told apart from the rest.
    int offset;
    // The stored value is the shown one times this factor, and loading divides by it, so it must
    // not be 0. An autosave of 10 minutes with factor 60000 is stored as 600000.
    quint64 factor;
    EKind kind;
    int tab;
    // Only an order within the page: buildPage() sorts by it and then numbers the sorted rows from
    // 0.
    int row;
    // Exactly one of the two readers is set in a row: read for numbers and flags, readPath for
    // Path rows. loadSettings() chooses by kind and calls the pointer directly, so the kind and
    // the reader given must agree.
    quint64 (*read)(const COXTServerSettings &);
    QString (*readPath)(const COXTServerSettings &);
    const char *toolTip;
};

namespace {

// Fills two fields at once, read and then a null readPath, so a row that uses it has only the tool
// tip left to give. The lambda captures nothing, which is what lets it convert to a plain function
// pointer.
#define OXT_NUMBER(getter) [](const COXTServerSettings &s) -> quint64 { return quint64(s.getter()); }, nullptr

// The managers' and the instruments' listeners take the same settings within
// the same limits, each on a tab of its own.
#define OXT_LISTENER(object, id, getter, tab, countText)                                                               \
    {"spinBox" #object "Port", QT_TRANSLATE_NOOP("DialogServerSettings", "Port:"), 1, 65535,                          \
        COXTServerSettings::id##PortPropertyId, 1, EKind::Int, tab, 0, OXT_NUMBER(getter##Port), nullptr},             \
    {"spinBox" #object "TryStartTimeout",                                                                              \
        QT_TRANSLATE_NOOP("DialogServerSettings", "Timeout before new attempt to set listening port (sec.):"), 5, 3600, \
        COXTServerSettings::id##TryStartTimeoutPropertyId, 1000, EKind::UInt, tab, 1,                                  \
        OXT_NUMBER(getter##TryStartTimeout), nullptr},                                                                 \
    {"spinBox" #object "WaitAnswerTimeout", QT_TRANSLATE_NOOP("DialogServerSettings", "Wait answer timeout (sec.):"),  \
        1, 60, COXTServerSettings::id##WaitAnswerTimeoutPropertyId, 1000, EKind::UInt, tab, 2,                         \
        OXT_NUMBER(getter##WaitAnswerTimeout), nullptr},                                                               \
    {"spinBox" #object "WaitWriteDataTimeout",                                                                         \
        QT_TRANSLATE_NOOP("DialogServerSettings", "Wait write data timeout (sec.):"), 1, 60,                           \
        COXTServerSettings::id##WaitWriteDataTimeoutPropertyId, 1000, EKind::UInt, tab, 3,                             \
        OXT_NUMBER(getter##WaitWriteDataTimeout), nullptr},                                                            \
    {"spinBox" #object "AttemptsOfResendData", QT_TRANSLATE_NOOP("DialogServerSettings", "Attempts of resend data:"),  \
        1, 100, COXTServerSettings::id##AttemptsOfResendDataPropertyId, 1, EKind::Int, tab, 4,                         \
        OXT_NUMBER(getter##AttemptsOfResendData), nullptr},                                                            \
    {"spinBox" #object "CountForOneThread", countText, 1, 100, COXTServerSettings::id##CountForOneThreadPropertyId, 1, \
        EKind::Int, tab, 5, OXT_NUMBER(getter##CountForOneThread), nullptr}

// In the order the changes are sent.
const SServerSettingControl kControls[] = {
    {"spinBoxConfigAutosaveTimeout", QT_TRANSLATE_NOOP("DialogServerSettings", "Autosave timeout (min.):"), 1, 1440,
        COXTServerSettings::ConfigAutoSaveTimeoutPropertyId, 60000, EKind::UInt, 0, 0,
        OXT_NUMBER(configAutoSaveTimeout), nullptr},
    {"spinBoxConfigMaxCountOfBackups", QT_TRANSLATE_NOOP("DialogServerSettings", "Maximum count of backups:"), 1, 1000,
        COXTServerSettings::ConfigMaxBackupsCountPropertyId, 1, EKind::Int, 0, 1, OXT_NUMBER(configMaxBackupsCount),
        nullptr},
    {"spinBoxConfigAutosaveTimeoutLong", QT_TRANSLATE_NOOP("DialogServerSettings", "Autosave timeout (h.):"), 1, 1440,
        COXTServerSettings::ConfigAutoSaveTimeoutLongPropertyId, 3600000, EKind::UInt, 0, 2,
        OXT_NUMBER(configAutoSaveTimeoutLong), nullptr},
    {"spinBoxConfigMaxCountOfBackupsLong", QT_TRANSLATE_NOOP("DialogServerSettings", "Maximum count of backups:"), 1,
        1000, COXTServerSettings::ConfigMaxBackupsCountLongPropertyId, 1, EKind::Int, 0, 3,
        OXT_NUMBER(configMaxBackupsCountLong), nullptr},
    {"spinBoxJournalsMaxSizeOfOXTObjectsStatistic",
        QT_TRANSLATE_NOOP("DialogServerSettings", "Maximum size of journal for kernel objects statistic (Kb.):"), 1,
        10240, COXTServerSettings::JournalsMaxSizeOfOXTObjectStatisticPropertyId, 1024, EKind::UInt, 1, 0,
        OXT_NUMBER(journalsMaxSizeOfOXTObjectStatistic), nullptr},
    {"spinBoxJournalsMaxSizeOfCheckMediaArchive",
        QT_TRANSLATE_NOOP("DialogServerSettings", "Maximum size of journal for check media archive (Kb.):"), 1, 10240,
        COXTServerSettings::JournalsMaxSizeOfCheckMediaArchivePropertyId, 1024, EKind::UInt, 1, 1,
        OXT_NUMBER(journalsMaxSizeOfCheckMediaArchive), nullptr},
    {"checkBoxWriteInterviewLogs", QT_TRANSLATE_NOOP("DialogServerSettings", "Write interview logs"), 0, 0,
        COXTServerSettings::JournalsInterviewLogsPropertyId, 1, EKind::Bool, 1, 2, OXT_NUMBER(journalsInterviewLogs),
        QT_TRANSLATE_NOOP("DialogServerSettings", "Write extended logs about device interview")},
    OXT_LISTENER(Clients, Clients, clients, 2,
                 QT_TRANSLATE_NOOP("DialogServerSettings", "Count of clients for one thread:")),
    {"spinBoxKernelMaxThreadsInPool",
        QT_TRANSLATE_NOOP("DialogServerSettings", "Maximum count of threads in kernel pool:"), 10, 1000,
        COXTServerSettings::KernelMaxThreadsInPoolPropertyId, 1, EKind::Int, 3, 0, OXT_NUMBER(kernelMaxThreadsInPool),
        nullptr},
    OXT_LISTENER(KVT80, Kvt80, kvt80, 4,
                 QT_TRANSLATE_NOOP("DialogServerSettings", "Count of connections for one thread:")),
    {"spinBoxKVT80MaxArchiveReadBlocksInOneAnalize",
        QT_TRANSLATE_NOOP("DialogServerSettings", "Maximum count of archive read blocks for one archive analize:"), 1,
        1000, COXTServerSettings::Kvt80MaxArchiveReadBlocksInOneAnalizePropertyId, 1, EKind::Int, 4, 6,
        OXT_NUMBER(kvt80MaxArchiveReadBlocksInOneAnalize), nullptr},
    {"spinBoxKVT80MaxGetSectorDataRequestInOneTask",
        QT_TRANSLATE_NOOP("DialogServerSettings", "Maximum count of get sector data request in one task:"), 1, 1000,
        COXTServerSettings::Kvt80MaxGetSectorDataRequestInOneTaskPropertyId, 1, EKind::Int, 4, 7,
        OXT_NUMBER(kvt80MaxGetSectorDataRequestInOneTask), nullptr},
    {"lineEditDataBasePath", QT_TRANSLATE_NOOP("DialogServerSettings", "Database path (local on server):"), 0, 0,
        COXTServerSettings::DbFolderPathPropertyId, 1, EKind::Path, 5, 1, nullptr,
        [](const COXTServerSettings& s) { return s.dbFolderPath(); }, nullptr},
    {"spinBoxDBMaxCountOfConnections", QT_TRANSLATE_NOOP("DialogServerSettings", "Maximum count of connections:"), 1,
        30, COXTServerSettings::DbMaxCountOfDbConnectionsPropertyId, 1, EKind::Int, 5, 0,
        OXT_NUMBER(dbMaxCountOfDbConnections), nullptr},
    {"spinBoxDBUsingConnectionTimeout",
        QT_TRANSLATE_NOOP("DialogServerSettings", "Timeout before close connection (min.):"), 1, 60,
        COXTServerSettings::DbUsingConnectionTimeoutPropertyId, 60000, EKind::UInt, 5, 2,
        OXT_NUMBER(dbUsingConnectionTimeout), nullptr},
    {"checkBoxSaveArchiveData", QT_TRANSLATE_NOOP("DialogServerSettings", "Save archive"), 0, 0,
        COXTServerSettings::SaveArchiveDataPropertyId, 1, EKind::Bool, 5, 3, OXT_NUMBER(saveArchiveData),
        QT_TRANSLATE_NOOP("DialogServerSettings",
            "Archive data from devices will be stored in the database for further "
            "viewing in the Archive form")},
    {"lineEditMediaArchivePath", QT_TRANSLATE_NOOP("DialogServerSettings", "Media archive path (local on server):"), 0,
        0, COXTServerSettings::MediaArchiveFolderPathPropertyId, 1, EKind::Path, 6, 2, nullptr,
        [](const COXTServerSettings& s) { return s.mediaArchiveFolderPath(); }, nullptr},
    {"spinBoxMediaArchiveMaxSizeForOneDevice",
        QT_TRANSLATE_NOOP("DialogServerSettings", "Maximum size of media arhive for one device (Mb.):"), 1, 51200,
        COXTServerSettings::MediaArchiveMaxSizeForDevicePropertyId, 1048576, EKind::ULongLong, 6, 1,
        OXT_NUMBER(mediaArchiveMaxSizeForDevice), nullptr},
    {"spinBoxMediaArchiveCheckTimeout",
        QT_TRANSLATE_NOOP("DialogServerSettings", "Check media archive timeout (min.):"), 1, 1440,
        COXTServerSettings::MediaArchiveCheckTimeoutPropertyId, 60000, EKind::UInt, 6, 0,
        OXT_NUMBER(mediaArchiveCheckTimeout), nullptr},
};

#undef OXT_LISTENER
#undef OXT_NUMBER

constexpr int kControlCount = int(sizeof kControls / sizeof kControls[0]);

struct STab
{
    const char *objectName;
    const char *title;
};

// A tab's place here is the tab number used in kControls, and buildPage() gives tab 0 a layout of
// its own. Moving an entry means renumbering the rows that name it.
const STab kTabs[] = {
    {"tabConfiguration", QT_TRANSLATE_NOOP("DialogServerSettings", "Configuration")},
    {"tabJournals", QT_TRANSLATE_NOOP("DialogServerSettings", "Journals")},
    {"tabClients", QT_TRANSLATE_NOOP("DialogServerSettings", "Clients")},
    {"tabKernel", QT_TRANSLATE_NOOP("DialogServerSettings", "Kernel")},
    {"tabKVT80", QT_TRANSLATE_NOOP("DialogServerSettings", "KVT-80")},
    {"tabDatabase", QT_TRANSLATE_NOOP("DialogServerSettings", "Database")},
    {"tabMediaArchive", QT_TRANSLATE_NOOP("DialogServerSettings", "MediaArchive")},
};

constexpr int kTabCount = int(sizeof kTabs / sizeof kTabs[0]);

// The folders the service uses when its settings name none.
QString defaultPath(int offset)
{
    // Any offset but the database path gets the plain service folder; among the Path rows that is
    // the media archive.
    return offset == COXTServerSettings::DbFolderPathPropertyId ? OXTPlatform::serviceFolder(QStringLiteral("DBData")) : OXTPlatform::serviceFolder();
}

// The largest value a spin box may show: its range, and no more than the
// setting carries once multiplied into its unit. The unsigned settings are
// periods in ms and sizes; a period runs at most the longest a timer runs,
// which the configuration also writes as it is (the long autosave's 1 440 h
// would be 5 184 000 000 ms, so that field ends at 596 h).
int shownMaximum(const SServerSettingControl &control)
{
    // A spin box holds an int, so this is the bound for a ULongLong row, whose product is kept in
    // 64 bits. Its largest entry, 51200 Mb times 1048576, is 53687091200, more than 32 bits can
    // hold.
    quint64 carried = quint64(std::numeric_limits<int>::max());
    if (control.kind == EKind::UInt)
        carried = COXTServerSettings::LongestPeriod / control.factor;
    else if (control.kind == EKind::Int)
        carried = quint64(std::numeric_limits<int>::max()) / control.factor;
    // The smaller limit wins. For a port the carried bound is 2147483647 / 1, so the table's 65535
    // stays.
    return int(qMin<quint64>(quint64(control.maximum), carried));
}

QVariant storedValue(const SServerSettingControl &control, const QVariant &shown)
{
    // The product is formed in 64 bits and narrowed afterwards, which relies on shownMaximum()
    // having bounded the spin box. A listener's answer timeout of 5 seconds becomes the uint 5000.
    // The QVariant's type follows the kind, so a row's kind must suit the property it names.
    switch (control.kind) {
    case EKind::UInt:
        return QVariant(uint(quint64(shown.toInt()) * control.factor));
    case EKind::Int:
        return QVariant(int(quint64(shown.toInt()) * control.factor));
    case EKind::ULongLong:
        return QVariant(qulonglong(quint64(shown.toInt()) * control.factor));
    case EKind::Bool:
        return QVariant(shown.toBool());
    case EKind::Path:
        return QVariant(shown.toString());
    }
    return QVariant();
}

} // namespace

CFormServerSettings::CFormServerSettings(QWidget *parent, Qt::WindowFlags flags)
    : CManagerSavedGeometryDialog(parent, flags)
{
    // The order matters. The list is filled and the first server loaded before connectControls(),
    // so no signal reaches the slots during that time, and the combo box's slot has to be called
    // by hand. fitToTexts() measures the finished pages and therefore comes last.
    buildForm();
    fillServerConnections();
    slotServerConnectionComboCurrentIndexChanged(m_comboBoxServerConnection->currentIndex());
    connectControls();
    CSpinBoxRangeGuard::watch(this);
    fitToTexts();
}

// The form's 697 x 400 holds the English texts; the Russian ones are longer
// and the KVT-80 page's note wraps to more lines: the form grows to hold
// every page's labels whole.
void CFormServerSettings::fitToTexts()
{
    // Activating the layout brings its minimum size up to date although the form has not been
    // shown yet. The width is then fixed at 697 or more, because the height of the wrapped note
    // depends on it.
    layout()->activate();
    const int width = qMax(layout()->minimumSize().width(), 697);
    // The page under the tabs gives the wrapped note no height of its own
    // accord: it gets the lines it takes at the page's width (the form's,
    // less the frames and margins around the page).
    if (m_labelKVT80PortNote) {
        const int frames = 2 * (layout()->contentsMargins().left() + style()->pixelMetric(QStyle::PM_LayoutLeftMargin)
                                + style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 2);
        // The rectangle's height of 100000 is only room to spare: the width makes the text wrap,
        // and the result's height is that of the wrapped lines.
        const QRect lines = m_labelKVT80PortNote->fontMetrics().boundingRect(
            QRect(0, 0, width - frames, 100000), Qt::TextWordWrap, m_labelKVT80PortNote->text());
        m_labelKVT80PortNote->setMinimumHeight(lines.height() + 2 * m_labelKVT80PortNote->margin());
        // The layout has to drop its cached sizes and compute them again, or the minimum size read
        // next would not count the note's new height.
        layout()->invalidate();
        layout()->activate();
    }
    const QSize needed = layout()->minimumSize();
    const int height = qMax(needed.height(), 400);
    // The minimum and maximum heights end up equal, so the form can be made wider but not taller.
    // This replaces the 400 set in buildForm(), and the resize follows once both bounds are in
    // place.
    setMinimumSize(qMax(500, needed.width()), height);
    setMaximumHeight(height);
    resizeWithinScreen(this, QSize(width, height));
}

CFormServerSettings::~CFormServerSettings() = default;

void CFormServerSettings::buildForm()
{
    setObjectName(QStringLiteral("DialogServerSettings"));
    setWindowTitle(formText("Settings"));
    resizeWithinScreen(this, QSize(697, 400));
    setMinimumSize(500, 400);
    setMaximumHeight(400);

    auto *layout = new QVBoxLayout(this);
    auto *connectionRow = new QFormLayout;
    m_comboBoxServerConnection = new QComboBox(this);
    m_comboBoxServerConnection->setObjectName(QStringLiteral("comboBoxServerConnection"));
    connectionRow->addRow(formText("Server connection:"), m_comboBoxServerConnection);
    layout->addLayout(connectionRow);

    m_tabWidget = new QTabWidget(this);
    m_tabWidget->setObjectName(QStringLiteral("tabWidget"));
    // The list gets an empty place for each table row first, because the pages fill it by table
    // index and not in sequence: on the Database page row 23 is built before row 22.
    for (int i = 0; i < kControlCount; ++i)
        m_controls.append(nullptr);
    for (int tab = 0; tab < kTabCount; ++tab)
        m_tabWidget->addTab(buildPage(tab), formText(kTabs[tab].title));
    // The page shown until slotLoadSettings() finds a usable number.
    m_tabWidget->setCurrentIndex(1);
    layout->addWidget(m_tabWidget);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_pushButtonOK = new QPushButton(formText("OK"), this);
    m_pushButtonOK->setObjectName(QStringLiteral("pushButtonOK"));
    m_pushButtonCancel = new QPushButton(formText("Cancel"), this);
    m_pushButtonCancel->setObjectName(QStringLiteral("pushButtonCancel"));
    m_pushButtonApply = new QPushButton(formText("Apply"), this);
    m_pushButtonApply->setObjectName(QStringLiteral("pushButtonApply"));
    m_pushButtonOK->setDefault(true);
    buttons->addWidget(m_pushButtonOK);
    buttons->addWidget(m_pushButtonCancel);
    buttons->addWidget(m_pushButtonApply);
    layout->addLayout(buttons);
    connect(m_pushButtonOK, &QPushButton::clicked, this, &CFormServerSettings::accept);
    connect(m_pushButtonCancel, &QPushButton::clicked, this, &CFormServerSettings::reject);
}

QWidget *CFormServerSettings::buildPage(int tab)
{
    auto *page = new QWidget;
    page->setObjectName(QLatin1String(kTabs[tab].objectName));
    auto *pageLayout = new QVBoxLayout(page);
    QList<int> rows;
    for (int i = 0; i < kControlCount; ++i) {
        if (kControls[i].tab == tab)
            rows.append(i);
    }
    // The table stands in sending order, so the order on the page has to come from the row field.
    // The Database page collects 22, 23, 24, 25 and shows them as 23, 22, 24, 25.
    std::sort(rows.begin(), rows.end(), [](int a, int b) { return kControls[a].row < kControls[b].row; });

    if (tab == 0) {
        // Two groups of two rows: the short-term and the long-term backups.
        const char *titles[] = {QT_TRANSLATE_NOOP("DialogServerSettings", "Short-term backups"),
                                QT_TRANSLATE_NOOP("DialogServerSettings", "Long-term backups")};
        const char *names[] = {"groupBox", "groupBoxLong"};
        // The sorted rows are taken in pairs: group 0 uses places 0 and 1, group 1 places 2 and 3.
        // This page therefore needs exactly four rows in kControls. With fewer, at() is out of
        // range; a fifth would get no widget, and its place in m_controls would stay null.
        for (int group = 0; group < 2; ++group) {
            auto *box = new QGroupBox(formText(titles[group]), page);
            box->setObjectName(QLatin1String(names[group]));
            auto *grid = new QGridLayout(box);
            for (int r = 0; r < 2; ++r)
                addControlRow(box, grid, r, rows.at(group * 2 + r));
            grid->setColumnStretch(1, 1);
            pageLayout->addWidget(box);
        }
        m_pushButtonSaveConfiguration = new QPushButton(formText("Save configuration"), page);
        m_pushButtonSaveConfiguration->setObjectName(QStringLiteral("pushButtonSaveConfiguration"));
        auto *row = new QHBoxLayout;
        row->addWidget(m_pushButtonSaveConfiguration);
        row->addStretch();
        pageLayout->addLayout(row);
    } else {
        auto *grid = new QGridLayout;
        for (int r = 0; r < rows.size(); ++r)
            addControlRow(page, grid, r, rows.at(r));
        // The pointer stays set once the KVT-80 page has made the note, so the test of its parent
        // keeps the pages built later from taking it over. The note goes below the last setting
        // and spans all three columns.
        if (m_labelKVT80PortNote && m_labelKVT80PortNote->parentWidget() == page)
            grid->addWidget(m_labelKVT80PortNote, rows.size(), 0, 1, 3);
        grid->setColumnStretch(1, 1);
        pageLayout->addLayout(grid);
    }
    pageLayout->addStretch();
    return page;
}

void CFormServerSettings::addControlRow(QWidget *page, QGridLayout *grid, int row, int index)
{
    const SServerSettingControl &setting = kControls[index];
    auto *label = new QLabel(formText(setting.label), page);
    grid->addWidget(label, row, 0);
    QWidget *control = nullptr;
    switch (setting.kind) {
    case EKind::Bool: {
        auto *box = new QCheckBox(page);
        box->setChecked(true);
        control = box;
        break;
    }
    case EKind::Path: {
        auto *edit = new QLineEdit(page);
        auto *browse = new QPushButton(formText("Browse..."), page);
        // A Path row is either the database path or, failing that, the media archive path. A third
        // one would overwrite the media archive's button pointer, and only the last button would
        // be connected.
        const bool database = setting.offset == COXTServerSettings::DbFolderPathPropertyId;
        browse->setObjectName(database ? QStringLiteral("pushButtonDataBaseBrowsePath")
                                       : QStringLiteral("pushButtonMediaArchiveBrowsePath"));
        (database ? m_pushButtonDataBaseBrowsePath : m_pushButtonMediaArchiveBrowsePath) = browse;
        grid->addWidget(browse, row, 2);
        control = edit;
        break;
    }
    default: {
        auto *spin = new QSpinBox(page);
        // loadSettings() limits a loaded value with the same shownMaximum(), so the range and the
        // loaded value agree.
        spin->setRange(setting.minimum, shownMaximum(setting));
        spin->setValue(setting.minimum);
        control = spin;
        break;
    }
    }
    control->setObjectName(QLatin1String(setting.objectName));
    // Called for each row, but it adds a label only for the two listening ports.
    addPortNote(page, grid, row, setting.offset);
    if (setting.toolTip)
        control->setToolTip(formText(setting.toolTip));
    label->setBuddy(control);
    grid->addWidget(control, row, 1);
    // Stored under the table index, not the grid row. loadSettings() and shownValue() cast the
    // widget statically by its kind, so the class created above must match the kind.
    m_controls[index] = control;
}

// The service may listen on ports given at its start for that run only
// (OXT_CLIENTS_PORT, OXT_KVT80_PORT), whatever its settings say.
void CFormServerSettings::addPortNote(QWidget *page, QGridLayout *grid, int row, int offset)
{
    const QString override = QObject::tr("A port given to the service at its start is used instead of this one "
                                         "until the service restarts without it.",
                                         "CFormServerSettings");
    // Points at the member that will hold the new label, so the code below can create either one.
    // For any other property it is null and the method ends without adding anything.
    QLabel **label = offset == COXTServerSettings::ClientsPortPropertyId ? &m_labelClientsPortInUse
                     : offset == COXTServerSettings::Kvt80PortPropertyId ? &m_labelKVT80PortNote
                                                                          : nullptr;
    if (!label)
        return;
    *label = new QLabel(page);
    (*label)->setObjectName(label == &m_labelClientsPortInUse ? QStringLiteral("labelClientsPortInUse")
                                                              : QStringLiteral("labelKVT80PortNote"));
    (*label)->setToolTip(override);
    // The label starts without text; showClientsPortInUse() writes it after a connection is
    // chosen. Column 2 is free here because only Path rows put a Browse button there.
    if (label == &m_labelClientsPortInUse) {
        grid->addWidget(*label, row, 2);
        return;
    }
    // The service does not say which instrument port it listens on: the
    // note goes on a row of its own, below the page's settings.
    (*label)->setText(override);
    (*label)->setWordWrap(true);
}

void CFormServerSettings::showClientsPortInUse(const CClientConnection *connection)
{
    // This is the port of the manager's own connection to the server, which may differ from the
    // setting beside it. Without a connection the text is cleared, so the port of an earlier
    // choice does not stay on the form.
    m_labelClientsPortInUse->setText(
        connection ? QObject::tr("in use: %1", "CFormServerSettings").arg(connection->port()) : QString());
}

void CFormServerSettings::connectControls()
{
    // refillKeepingChoice() cuts and restores exactly this connection, so a change to the signal
    // or the slot has to be made there as well.
    connect(m_comboBoxServerConnection, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CFormServerSettings::slotServerConnectionComboCurrentIndexChanged);
    connect(m_pushButtonDataBaseBrowsePath, &QPushButton::clicked, this,
            &CFormServerSettings::slotPushButtonDataBaseBrowsePath);
    connect(m_pushButtonMediaArchiveBrowsePath, &QPushButton::clicked, this,
            &CFormServerSettings::slotPushButtonMediaArchiveBrowsePath);
    connect(m_pushButtonApply, &QPushButton::clicked, this, &CFormServerSettings::slotPushButtonApply);
    connect(m_pushButtonSaveConfiguration, &QPushButton::clicked, this,
            &CFormServerSettings::slotPushButtonMakeBackup);
    // Each widget class has its own change signal, but they all lead to one slot, which compares
    // the whole form. The slot takes no argument, so Qt drops the value the signal carries.
    for (QWidget *control : qAsConst(m_controls)) {
        if (auto *spin = qobject_cast<QSpinBox *>(control))
            connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this, &CFormServerSettings::slotControlChanged);
        else if (auto *box = qobject_cast<QCheckBox *>(control))
            connect(box, &QCheckBox::stateChanged, this, &CFormServerSettings::slotControlChanged);
        else if (auto *edit = qobject_cast<QLineEdit *>(control))
            connect(edit, &QLineEdit::textChanged, this, &CFormServerSettings::slotControlChanged);
    }
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    connect(holder, &CClientConnectionHolder::signalConnectionSystemInitialized, this,
            &CFormServerSettings::slotConnectionSystemInitialized);
    connect(holder, &CClientConnectionHolder::signalConnectionSystemDeinitialized, this,
            &CFormServerSettings::slotConnectionSystemDeinitialized);
}

// ---------------------------------------------------------------- connections

void CFormServerSettings::fillServerConnections(const QUuid &leaving)
{
    // The result of the fill decides whether the pages, OK and Apply can be used.
    setSettingsEnabled(fillConnectionsWithRight(m_comboBoxServerConnection, kSettingsRight, leaving));
}

void CFormServerSettings::setSettingsEnabled(bool enabled)
{
    // The pages are disabled one by one and not the tab widget itself, so the tabs can still be
    // turned. Cancel is left alone and can always close the form.
    for (int tab = 0; tab < m_tabWidget->count(); ++tab)
        m_tabWidget->widget(tab)->setEnabled(enabled);
    m_pushButtonOK->setEnabled(enabled);
    m_pushButtonApply->setEnabled(enabled);
}

QUuid CFormServerSettings::currentConnectionGuid() const
{
    return m_comboBoxServerConnection->currentData().toUuid();
}

bool CFormServerSettings::selectConnection(const QUuid &connectionGuid)
{
    // A null id is not looked up. Like an id that is not in the list, it gives -1, and the method
    // returns false with the current choice unchanged.
    const int index = connectionGuid.isNull() ? -1 : m_comboBoxServerConnection->findData(connectionGuid);
    if (index < 0)
        return false;
    // A combo box signals only a real change of index. Choosing the server already shown therefore
    // calls the slot directly to load it again, which replaces edits not yet sent; in the other
    // case the signal does the loading.
    if (index == m_comboBoxServerConnection->currentIndex())
        slotServerConnectionComboCurrentIndexChanged(index);
    else
        m_comboBoxServerConnection->setCurrentIndex(index);
    return true;
}

CClientConnection *CFormServerSettings::chosenConnection() const
{
    return connectedConnectionOf(m_comboBoxServerConnection);
}

void CFormServerSettings::refillKeepingChoice(const QUuid &leaving, bool deinitialized)
{
    if (m_comboBoxServerConnection->count() == 0)
        return;
    const QUuid chosen = currentConnectionGuid();
    // Refilling the list moves the current index, and with the slot connected each move would load
    // a server over edits not yet sent. The early return above comes before the cut, so each path
    // that gets here restores the connection at the end.
    disconnect(m_comboBoxServerConnection, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
               &CFormServerSettings::slotServerConnectionComboCurrentIndexChanged);
    fillServerConnections(leaving);
    // The choice is found again by id, since its index may have moved. With A, B and C listed and
    // B chosen, the loss of C still finds B, so nothing is loaded and the edits stay. If B itself
    // is gone, found is -1 and the server now current is loaded.
    const int found = chosen.isNull() ? -1 : m_comboBoxServerConnection->findData(chosen);
    if (found >= 0)
        m_comboBoxServerConnection->setCurrentIndex(found);
    // A chosen server that has gone is replaced by the first one left; the
    // first server to appear is loaded.
    const bool load = deinitialized ? found < 0 : m_comboBoxServerConnection->count() == 1;
    if (load)
        slotServerConnectionComboCurrentIndexChanged(m_comboBoxServerConnection->currentIndex());
    connect(m_comboBoxServerConnection, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CFormServerSettings::slotServerConnectionComboCurrentIndexChanged);
}

void CFormServerSettings::slotConnectionSystemInitialized(const QUuid &connectionGuid)
{
    Q_UNUSED(connectionGuid)
    refillKeepingChoice(QUuid(), false);
}

void CFormServerSettings::slotConnectionSystemDeinitialized(const QUuid &connectionGuid)
{
    refillKeepingChoice(connectionGuid, true);
}

// -------------------------------------------------------------------- loading

void CFormServerSettings::slotServerConnectionComboCurrentIndexChanged(int index)
{
    Q_UNUSED(index)
    CClientConnection *connection = chosenConnection();
    if (connection) {
        // The settings pointer belongs to the mirror and is used only inside this block, while the
        // lock is held. If the mirror has no settings yet, nothing is loaded.
        OXTClient::CMirrorLocker mirror(connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
        if (mirror.storage() && mirror.storage()->serverSettings())
            loadSettings(mirror.storage()->serverSettings());
    }
    showClientsPortInUse(connection);
    // These steps must follow the load. Setting the controls runs slotControlChanged(), which
    // compares with the previous baseline and may switch Apply on; the new baseline is taken first
    // and Apply is switched off after it.
    rememberShownValues();
    m_pushButtonApply->setEnabled(false);
}

void CFormServerSettings::loadSettings(const COXTServerSettings *settings)
{
    for (int i = 0; i < kControlCount; ++i) {
        const SServerSettingControl &setting = kControls[i];
        QWidget *control = m_controls.at(i);
        if (setting.kind == EKind::Path) {
            const QString path = setting.readPath(*settings);
            // Shown only: an empty setting is left to the service.
            static_cast<QLineEdit *>(control)->setText(path.isEmpty() ? defaultPath(setting.offset) : path);
        } else if (setting.kind == EKind::Bool) {
            static_cast<QCheckBox *>(control)->setChecked(setting.read(*settings) != 0);
        } else {
            // The division drops the remainder: a stored 90000 ms with factor 60000 shows as 1
            // minute. The baseline then holds 1 as well, so an untouched field is not sent and the
            // server keeps its 90000. The limit is applied in 64 bits, before the cast to int, so
            // a huge stored value cannot wrap.
            const quint64 shown = setting.read(*settings) / setting.factor;
            static_cast<QSpinBox *>(control)->setValue(int(qMin<quint64>(shown, quint64(shownMaximum(setting)))));
        }
    }
}

QVariant CFormServerSettings::shownValue(int index) const
{
    // The value is in shown units and has one type for each kind: QString, bool or int. The
    // baseline is made by this same method, so the two compare like with like. Trimming a path
    // means blanks typed at its ends do not count as an edit.
    QWidget *control = m_controls.at(index);
    switch (kControls[index].kind) {
    case EKind::Path:
        return static_cast<QLineEdit *>(control)->text().trimmed();
    case EKind::Bool:
        return static_cast<QCheckBox *>(control)->isChecked();
    default:
        return static_cast<QSpinBox *>(control)->value();
    }
}

void CFormServerSettings::rememberShownValues()
{
    // One entry for each table row, in table order, because the comparisons look entries up by
    // that index.
    m_baseline.clear();
    for (int i = 0; i < kControlCount; ++i)
        m_baseline.append(shownValue(i));
}

bool CFormServerSettings::isChanged() const
{
    // Without a connection there is nobody to send to, so Apply stays off whatever is edited.
    if (!chosenConnection())
        return false;
    for (int i = 0; i < kControlCount; ++i) {
        if (shownValue(i) != m_baseline.value(i))
            return true;
    }
    return false;
}

void CFormServerSettings::slotControlChanged()
{
    // The whole form is compared on each change, so undoing an edit counts: going from 5 to 6
    // switches Apply on, and going back to 5 switches it off if nothing else differs.
    m_pushButtonApply->setEnabled(isChanged());
}

// -------------------------------------------------------------------- sending

QString CFormServerSettings::relativePathLabel() const
{
    // Returns the label of the first edited path that is not absolute, or an empty string when
    // there is none. A path left as it was loaded is not tested, so it cannot block the sending of
    // other settings.
    for (int i = 0; i < kControlCount; ++i) {
        if (kControls[i].kind != EKind::Path)
            continue;
        const QString path = shownValue(i).toString();
        if (!path.isEmpty() && path != m_baseline.value(i).toString() && !QDir::isAbsolutePath(path))
            return formText(kControls[i].label);
    }
    return QString();
}

CFormServerSettings::ESendResult CFormServerSettings::sendChanges()
{
    CClientConnection *connection = chosenConnection();
    if (!connection)
        return ESendResult::NothingSent;
    // Both checks that can refuse run before the message is built, so one bad field holds back all
    // the edits and not just its own. They also run before the mirror is locked, so the warning
    // box does not wait for the user with the lock held.
    if (!CSpinBoxRangeGuard::check(this))
        return ESendResult::Refused;
    const QString relative = relativePathLabel();
    if (!relative.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, QObject::tr("Warning", "MessageBox"),
                        tr("The path must be absolute: %1\nNo changes are sent to the server.").arg(relative),
                        QMessageBox::Ok, this);
        box.button(QMessageBox::Ok)->setText(QObject::tr("OK", "MessageBox"));
        box.exec();
        return ESendResult::Refused;
    }
    // Created at the first difference found, so a null pointer after the loop means there was
    // nothing to send.
    OXTCore::COXTMessage *message = nullptr;
    bool databasePath = false;
    {
        // The read lock covers taking the settings object's id and building the message. The inner
        // block ends it before sendMessage() is called.
        OXTClient::CMirrorLocker mirror(connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
        if (!mirror.storage() || !mirror.storage()->serverSettings())
            return ESendResult::NothingSent;
        const QUuid settingsGuid = mirror.storage()->serverSettings()->objectGuid();
        for (int i = 0; i < kControlCount; ++i) {
            const QVariant shown = shownValue(i);
            // An emptied path is skipped like an unchanged row, so a blank never replaces the
            // folder the server has stored.
            if (shown == m_baseline.value(i) || (kControls[i].kind == EKind::Path && shown.toString().isEmpty()))
                continue;
            if (!message)
                message = OXTCore::createChangeMessage(OXTCore::RouteToAllClients, kSettingsRight);
            // An entry names the settings object by id and class, then the property, then the
            // value in stored units. A media archive check changed to 3 minutes goes out as the
            // uint 180000. The entries of one send share a single message and follow the table's
            // order.
            message->appendObject(new OXTCore::COXTChangeInfo(settingsGuid, OXTCore::COXTServerSettings::ClassID, kControls[i].offset,
                                                              storedValue(kControls[i], shown)));
            // Once set it stays set, so later rows do not hide that the database path was among
            // the changes.
            databasePath = databasePath || i == kDatabasePathIndex;
        }
    }
    if (!message)
        return ESendResult::NothingSent;
    connection->sendMessage(message);
    // The message remains this method's to delete after it has been sent.
    delete message;
    // What was sent is what the service will hold: sending it again needs a
    // new edit.
    rememberShownValues();
    return databasePath ? ESendResult::SentWithDatabasePath : ESendResult::Sent;
}

void CFormServerSettings::showConfirmation(const QString &text)
{
    QMessageBox box(QMessageBox::Information, QObject::tr("Confirmation", "MessageBox"), text, QMessageBox::Ok, this);
    box.button(QMessageBox::Ok)->setText(QObject::tr("OK", "MessageBox"));
    box.exec();
}

namespace {

QString databaseMoveText()
{
    return QObject::tr("Changes are sent to the server.\n1. Turn off the server\n2. Move the database to the new "
                       "folder\n3. Turn on the server",
                       "CFormServerSettings");
}

} // namespace

void CFormServerSettings::slotPushButtonApply(bool checked)
{
    Q_UNUSED(checked)
    const ESendResult result = sendChanges();
    // A refused send leaves Apply on, so the user can correct the field and press it again. In the
    // other cases it goes off, even when nothing was sent and no box was shown.
    if (result == ESendResult::Refused)
        return;
    if (result == ESendResult::SentWithDatabasePath)
        showConfirmation(databaseMoveText());
    else if (result == ESendResult::Sent)
        showConfirmation(QObject::tr("Changes are sent to the server.", "CFormServerSettings"));
    m_pushButtonApply->setEnabled(false);
}

void CFormServerSettings::accept()
{
    // Runs for the OK button. A refusal keeps the form open with its edits. Otherwise it closes,
    // and only a changed database path brings up a message first, because the user then has to
    // move the database by hand.
    const ESendResult result = sendChanges();
    if (result == ESendResult::Refused)
        return;
    if (result == ESendResult::SentWithDatabasePath)
        showConfirmation(databaseMoveText());
    CManagerSavedGeometryDialog::accept();
}

void CFormServerSettings::slotPushButtonMakeBackup(bool signalFromMainForm)
{
    // The command carries none of the form's edits; those stay unsent until Apply or OK. The flag
    // is ignored, so the button's own clicked value has no effect. Without a connection the method
    // ends with no message to the user.
    Q_UNUSED(signalFromMainForm)
    CClientConnection *connection = chosenConnection();
    if (!connection)
        return;
    OXTCore::COXTMessage *message = OXTCore::createMakeBackupMessage();
    connection->sendMessage(message);
    delete message;
    showConfirmation(QObject::tr("Command are sent to the server.", "CFormServerSettings"));
}

void CFormServerSettings::browseInto(QLineEdit *edit)
{
    const QString folder = QFileDialog::getExistingDirectory(this, QObject::tr("Browse", "CFormServerSettings"),
                                                             QString(),
                                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // A cancelled dialog returns an empty string, and the field keeps its text. For a chosen
    // folder setText() raises textChanged, which leads to slotControlChanged() and so updates
    // Apply.
    if (!folder.isEmpty())
        edit->setText(folder);
}

void CFormServerSettings::slotPushButtonDataBaseBrowsePath(bool checked)
{
    // The name must match the row's object name in kControls, since the field has no member
    // pointer of its own. browseInto() needs the edit it is given to exist.
    Q_UNUSED(checked)
    browseInto(findChild<QLineEdit *>(QStringLiteral("lineEditDataBasePath")));
}

void CFormServerSettings::slotPushButtonMediaArchiveBrowsePath(bool checked)
{
    // Found by its name in kControls, as for the database path.
    Q_UNUSED(checked)
    browseInto(findChild<QLineEdit *>(QStringLiteral("lineEditMediaArchivePath")));
}

// ------------------------------------------------------------------ tab memory

void CFormServerSettings::slotLoadSettings()
{
    // The base class does its own loading first and the tab is added to it. The key and the path
    // must be the same as in slotFinished().
    CManagerSavedGeometryDialog::slotLoadSettings();
    QSettings settings(settingsPath(), QSettings::IniFormat);
    bool ok = false;
    // With nothing stored, the default 0 opens the Configuration page in place of the one
    // buildForm() chose. Text that is not a number, or a number outside the existing tabs, leaves
    // the current page as it is.
    const int tab = settings.value(QStringLiteral("Tabs/CurrentTab"), 0).toInt(&ok);
    if (ok && tab >= 0 && tab < m_tabWidget->count())
        m_tabWidget->setCurrentIndex(tab);
}

void CFormServerSettings::slotFinished()
{
    CManagerSavedGeometryDialog::slotFinished();
    QSettings settings(settingsPath(), QSettings::IniFormat);
    // The tab is remembered by number and not by name, so after a change in the order of kTabs a
    // stored number opens a different page.
    settings.setValue(QStringLiteral("Tabs/CurrentTab"), m_tabWidget->currentIndex());
}

} // namespace OXTGui
