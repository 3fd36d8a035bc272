/*
 * Lets the operator pick event kinds and a date interval, asks the connected server for one
 * device's archive and lists the matching events. A Search click keeps the checked kinds and a
 * fresh request id in the dialog, sends the request and starts the wait. The answer comes back
 * later through a signal of the shared connection holder and is used only if it matches the
 * pending request. Each stored day is then unpacked and walked, its events are worded with the
 * channel names gathered so far, and the sorted result replaces the rows of the table. The kinds
 * kept at the click, not the current check marks, decide what is taken from the answer.
 */
#include "formeventsearch.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDebug>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QSpacerItem>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "archive/archiveblockstream.h"
#include "archive/archiverequests.h"
#include "archive/dbarchiveinfo.h"
#include "archive/eventtext.h"
#include "clientconnection.h"
#include "clientshareddata.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "model/device.h"
#include "model/messagefactory.h"
#include "model/system.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTCore::COXTDBKVT80ArchiveChannelsInfo;

namespace {

// Holds the event code in the kinds list, but the unformatted date, time or text in the results
// table; the two models share the number without sharing its meaning.
constexpr int kCodeRole = Qt::UserRole + 1;
constexpr int kParametersRole = Qt::UserRole + 2;
constexpr int kModel7Events = OXTCore::COXTKVT80BaseArchiveDataBlock::Model7EventsBlock;
constexpr int kModel14Event = OXTCore::COXTKVT80BaseArchiveDataBlock::Model14EventBlock;

// The context given here has to equal the one in the QT_TRANSLATE_NOOP calls: the macro only marks
// a literal for extraction, and the lookup happens here at run time.
QString formText(const char *text)
{
    return QCoreApplication::translate("CFormEventSearch", text);
}

// Logs a wall clock stamp at sending, at receipt and around the building of the list, so the
// differences show how long the answer and the build took.
void traceTime(const char *prefix)
{
    qDebug().noquote() << QLatin1String(prefix) + QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"));
}

// Gives null both for an unknown connection and for one that is not in the Connected state, so
// callers need a single check before they read its mirror or send.
CClientConnection *connectedConnection(const QUuid &connectionGuid)
{
    CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(connectionGuid);
    return connection && connection->state() == CClientConnection::Connected ? connection : nullptr;
}

// Walks one stored day: its channel names, then the event blocks of the
// kinds searched for, each worded as it is found.
class CEventDayWalker : public OXTCore::CStoredChannelsWalker
{
public:
    // Keeps references to the kinds, names and found events, so all three must outlive the walker.
    // Sharing them lets one list and one name map grow over several days, with a new walker for
    // each.
    CEventDayWalker(const QDate &date, const QList<const SEventKindInfo *> &kinds, QMap<quint16, QString> &names,
                    QVector<SFoundEvent> &found)
        : m_date(date), m_kinds(kinds), m_names(names), m_found(found)
    {
    }

protected:
    // A later name for the same id replaces the earlier one. Events are worded as soon as they are
    // met, so rows already found keep the old name.
    void channel(quint16 id, const QByteArray &name, const QByteArray &, const QByteArray &) override
    {
        m_names.insert(id, QString::fromUtf8(name));
    }
    bool stream(quint32, qint32) override { return true; }
    // Blocks of other types are passed over. Only the model 14 branch needs the byte order,
    // because it reads raw record bytes, while the model 7 branch uses fields the view already
    // holds as numbers.
    void block(const OXTCore::SStoredBlockView &view, bool bigEndian) override
    {
        if (view.type == kModel7Events)
            model7Event(view);
        else if (view.type == kModel14Event)
            model14Event(view, bigEndian);
    }

private:
    QDateTime timeOf(const OXTCore::SStoredBlockView &view) const
    {
        // 0xFFFFFFFF marks a block without a time and is tested before the cast, which would make
        // it negative. QDateTime turns the null time into midnight, so such an event shows as
        // 00:00:00 and sorts to the start of its day. An ordinary value counts milliseconds:
        // 3661000 gives 01:01:01.
        const QTime time = view.time == 0xFFFFFFFFu ? QTime() : QTime::fromMSecsSinceStartOfDay(int(view.time));
        return QDateTime(m_date, time);
    }

    void model7Event(const OXTCore::SStoredBlockView &view)
    {
        // The loop goes on after a match, so two chosen kinds with the same code give two rows for
        // one block.
        for (const SEventKindInfo *kind : m_kinds) {
            if (kind->code != int(view.event))
                continue;
            // Works on a copy, since the kind is a row of the shared table. The block's own values
            // replace the three parameters for the wording.
            SEventKindInfo event(*kind);
            event.param1 = view.tag1;
            event.param2 = int(view.number);
            event.param3 = view.tag3;
            // Listed even when it cannot be worded.
            m_found.append({timeOf(view), formatEventText(eventKindTable(), event, m_names)});
        }
    }

    void model14Event(const OXTCore::SStoredBlockView &view, bool bigEndian)
    {
        const int code = int(view.number);
        for (const SEventKindInfo *kind : m_kinds) {
            // A kind matches on the whole code or on its low byte. Code 517 (0x0205) is found by a
            // kind with code 517 and also by one with code 5, as 517 & 0xFF is 5.
            if (kind->code != code && kind->code != (code & 0xFF))
                continue;
            SEventKindInfo event(*kind);
            // The wording gets the full code even when only the low byte matched, so the upper
            // bits are not lost.
            event.code = code;
            int *params[3] = {&event.param1, &event.param2, &event.param3};
            // Takes at most three records and never more than the block has. With two records,
            // bytes 0-3 go to param1 and bytes 4-7 to param2, while param3 keeps the value from
            // the kind's table row.
            for (int i = 0; i < 3 && i < view.recordCount; ++i) {
                const char *at = view.records + 4 * i;
                *params[i] = int(bigEndian ? qFromBigEndian<quint32>(at) : qFromLittleEndian<quint32>(at));
            }
            // Unlike a model 7 event, one that gets no wording is left out of the results.
            const QString text = formatEventText(eventKindTable(), event, m_names);
            if (!text.isEmpty())
                m_found.append({timeOf(view), text});
        }
    }

    QDate m_date;
    // References to objects owned by the caller; the last two are written to during the walk.
    const QList<const SEventKindInfo *> &m_kinds;
    QMap<quint16, QString> &m_names;
    QVector<SFoundEvent> &m_found;
};

// Builds the three cells in the column order of the results model. The unformatted date stays
// under kCodeRole even when the visible date is blank, so a row's day can still be read from it.
// The caller has to hand the items to a model, which then owns them.
QList<QStandardItem *> resultRow(const SFoundEvent &event, bool showDate)
{
    auto *date = new QStandardItem(showDate ? event.at.date().toString(QStringLiteral("dd.MM.yyyy")) : QString());
    date->setData(event.at.date(), kCodeRole);
    auto *time = new QStandardItem(event.at.time().toString(QStringLiteral("hh:mm:ss")));
    time->setData(event.at.time(), kCodeRole);
    auto *text = new QStandardItem(event.text);
    text->setData(event.text, kCodeRole);
    for (QStandardItem *item : {date, time, text})
        item->setEditable(false);
    return {date, time, text};
}

} // namespace

QVector<SFoundEvent> collectFoundEvents(const COXTDBKVT80ArchiveChannelsInfo *info,
                                        const QList<const SEventKindInfo *> &kinds)
{
    QVector<SFoundEvent> found;
    if (!info)
        return found;
    // The names of the channels gather over the days of the answer.
    QMap<quint16, QString> names;
    // A date without a stored item, or whose data unpacks to nothing, is skipped and the remaining
    // days are still read.
    for (auto it = info->dateItemsBegin(); it != info->dateItemsEnd(); ++it) {
        if (!it.value())
            continue;
        const QByteArray plain = OXTCore::uncompressBlob(it.value()->getData());
        if (plain.isEmpty())
            continue;
        // The unpacked bytes stay in plain until the walk is over, because the walker reads
        // records through pointers. What it stores are complete strings and times.
        CEventDayWalker walker(it.key(), kinds, names, found);
        walker.walk(plain.constData(), plain.size(), false);
    }
    // Blocks are appended as they are stored, which need not be by time. fillEventResults relies
    // on this order, as it compares a date only with that of the row before.
    std::stable_sort(found.begin(), found.end(),
                     [](const SFoundEvent &a, const SFoundEvent &b) { return a.at < b.at; });
    return found;
}

void fillEventResults(QStandardItemModel *results, const QVector<SFoundEvent> &events)
{
    // Removes rows instead of calling clear(), which would also drop the column headers set in the
    // constructor.
    results->removeRows(0, results->rowCount());
    QDate previous;
    for (int i = 0; i < events.size(); ++i) {
        const QDate date = events.at(i).at.date();
        // Three events on 3, 3 and 4 May give a shown date, a blank and a shown date. The test for
        // the first row covers an invalid first date, which would equal the still null previous.
        results->appendRow(resultRow(events.at(i), i == 0 || date != previous));
        previous = date;
    }
}

// ------------------------------------------------------------------ form

void SFormEventSearchUi::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("CFormEventSearch"));
    // The size is fixed because the splitter is placed by coordinates and not by a layout, so it
    // would not follow a resize. It ends at 11 + 981 = 992 across and 11 + 521 = 532 down, inside
    // 1000 by 540.
    dialog->resize(1000, 540);
    dialog->setMinimumSize(1000, 540);
    dialog->setMaximumSize(1000, 540);
    dialog->setWindowTitle(formText(QT_TRANSLATE_NOOP("CFormEventSearch", "Event search")));

    splitter = new QSplitter(Qt::Horizontal, dialog);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setGeometry(11, 11, 981, 521);
    // The splitter orders its panes as they are created: this one, with the search choices, must
    // come before the results tree to stand on the left.
    layoutWidget = new QWidget(splitter);
    layoutWidget->setObjectName(QStringLiteral("layoutWidget"));
    verticalLayout_2 = new QVBoxLayout(layoutWidget);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(6);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);

    // Needs layoutWidget to exist already, as the group box is created as its child.
    setupIntervalGroup();
    verticalLayout_2->addWidget(groupBoxDateInterval);

    treeViewSelectEvents = new QTreeView(layoutWidget);
    treeViewSelectEvents->setObjectName(QStringLiteral("treeViewSelectEvents"));
    treeViewSelectEvents->setMinimumWidth(250);
    treeViewSelectEvents->setMaximumWidth(600);
    treeViewSelectEvents->setSortingEnabled(false);
    treeViewSelectEvents->setSelectionBehavior(QAbstractItemView::SelectRows);
    treeViewSelectEvents->setContextMenuPolicy(Qt::CustomContextMenu);
    treeViewSelectEvents->setRootIsDecorated(false);
    verticalLayout_2->addWidget(treeViewSelectEvents);

    horizontalLayout_2 = new QHBoxLayout;
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    // The expanding spacer takes the free width and keeps the Search button at the right edge.
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pushButtonSearch = new QPushButton(formText(QT_TRANSLATE_NOOP("CFormEventSearch", "Search")), layoutWidget);
    pushButtonSearch->setObjectName(QStringLiteral("pushButtonSearch"));
    horizontalLayout_2->addWidget(pushButtonSearch);
    verticalLayout_2->addLayout(horizontalLayout_2);

    treeViewTableEvents = new QTreeView(splitter);
    treeViewTableEvents->setObjectName(QStringLiteral("treeViewTableEvents"));
    treeViewTableEvents->setMinimumWidth(300);
    // The constructor also reads this maximum to divide the splitter, so changing it moves the
    // starting position of the handle.
    treeViewTableEvents->setMaximumWidth(590);
    treeViewTableEvents->setSortingEnabled(false);
    treeViewTableEvents->setSelectionBehavior(QAbstractItemView::SelectRows);
    treeViewTableEvents->setRootIsDecorated(false);
    // Spares the view from measuring every row of a long result; it holds as long as all rows have
    // the same height.
    treeViewTableEvents->setUniformRowHeights(true);
}

// The choice of a standard interval or of its first and last dates.
void SFormEventSearchUi::setupIntervalGroup()
{
    groupBoxDateInterval = new QGroupBox(formText(QT_TRANSLATE_NOOP("CFormEventSearch", "Interval of dates")), layoutWidget);
    groupBoxDateInterval->setObjectName(QStringLiteral("groupBoxDateInterval"));
    verticalLayout = new QVBoxLayout(groupBoxDateInterval);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(11, 11, 11, 11);
    horizontalLayout_3 = new QHBoxLayout;
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    // Both radio buttons have the group box as parent, which makes them exclusive: checking one
    // unchecks the other, and each then reports its own toggle.
    radioButtonDateIntervalStandard = new QRadioButton(formText(QT_TRANSLATE_NOOP("CFormEventSearch", "Standard")), groupBoxDateInterval);
    radioButtonDateIntervalStandard->setObjectName(QStringLiteral("radioButtonDateIntervalStandard"));
    radioButtonDateIntevalCustom = new QRadioButton(formText(QT_TRANSLATE_NOOP("CFormEventSearch", "Custom")), groupBoxDateInterval);
    radioButtonDateIntevalCustom->setObjectName(QStringLiteral("radioButtonDateIntevalCustom"));
    horizontalLayout_3->addWidget(radioButtonDateIntervalStandard);
    horizontalLayout_3->addWidget(radioButtonDateIntevalCustom);
    verticalLayout->addLayout(horizontalLayout_3);
    comboBoxDateIntervalStandard = new QComboBox(groupBoxDateInterval);
    comboBoxDateIntervalStandard->setObjectName(QStringLiteral("comboBoxDateIntervalStandard"));
    verticalLayout->addWidget(comboBoxDateIntervalStandard);

    horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    formLayout = new QFormLayout;
    formLayout->setObjectName(QStringLiteral("formLayout"));
    labelDateIntervalFrom = new QLabel(formText(QT_TRANSLATE_NOOP("CFormEventSearch", "From:")), groupBoxDateInterval);
    labelDateIntervalFrom->setObjectName(QStringLiteral("labelDateIntervalFrom"));
    dateEditDateIntervalFrom = new QDateEdit(groupBoxDateInterval);
    dateEditDateIntervalFrom->setObjectName(QStringLiteral("dateEditDateIntervalFrom"));
    dateEditDateIntervalFrom->setCalendarPopup(true);
    formLayout->addRow(labelDateIntervalFrom, dateEditDateIntervalFrom);
    formLayout_2 = new QFormLayout;
    formLayout_2->setObjectName(QStringLiteral("formLayout_2"));
    labelDateIntervalTo = new QLabel(formText(QT_TRANSLATE_NOOP("CFormEventSearch", "To:")), groupBoxDateInterval);
    labelDateIntervalTo->setObjectName(QStringLiteral("labelDateIntervalTo"));
    dateEditDateIntervalTo = new QDateEdit(groupBoxDateInterval);
    dateEditDateIntervalTo->setObjectName(QStringLiteral("dateEditDateIntervalTo"));
    dateEditDateIntervalTo->setCalendarPopup(true);
    dateEditDateIntervalTo->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    formLayout_2->addRow(labelDateIntervalTo, dateEditDateIntervalTo);
    horizontalLayout->addLayout(formLayout);
    horizontalLayout->addLayout(formLayout_2);
    verticalLayout->addLayout(horizontalLayout);
}

// ---------------------------------------------------------------- dialog

CFormEventSearch::CFormEventSearch(const QUuid &deviceGuid, const QUuid &connectionGuid, QWidget *parent,
                                   Qt::WindowFlags flags)
    : CManagerWaitDialog(parent, flags)
    , ui(new SFormEventSearchUi)
    , m_deviceGuid(deviceGuid)
    , m_connectionGuid(connectionGuid)
{
    ui->setupUi(this);
    // The models are children of the dialog and are destroyed with it.
    m_kindsModel = new QStandardItemModel(this);
    m_kindsProxy = new QSortFilterProxyModel(this);
    m_resultsModel = new QStandardItemModel(this);

    fillStandardIntervals();
    // The starting values are set before connectControls, so no slot reacts to them. That is why
    // the date fields are disabled by hand below, to agree with the checked Standard button.
    ui->dateEditDateIntervalFrom->setDate(QDate::currentDate());
    ui->dateEditDateIntervalTo->setDate(QDate::currentDate());
    ui->radioButtonDateIntervalStandard->setChecked(true);
    ui->dateEditDateIntervalFrom->setEnabled(false);
    ui->dateEditDateIntervalTo->setEnabled(false);

    m_kindsModel->setColumnCount(1);
    m_kindsModel->setHorizontalHeaderItem(0, new QStandardItem(QObject::tr("Select events", "FormEventSearch")));
    m_kindsProxy->setSourceModel(m_kindsModel);
    m_kindsProxy->setSortRole(Qt::UserRole);
    m_kindsProxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    ui->treeViewSelectEvents->setModel(m_kindsProxy);

    readDeviceType();
    // Without a known device type there are no kinds to offer. The dialog then stays with an empty
    // list, and since connectControls is not reached, its Search button does nothing.
    if (m_deviceType == 0)
        return;
    fillKindsList();
    m_resultsModel->setColumnCount(3);
    m_resultsModel->setHorizontalHeaderLabels({QObject::tr("Date", "FormEventSearch"),
                                               QObject::tr("Time", "FormEventSearch"),
                                               QObject::tr("Event", "FormEventSearch")});
    ui->treeViewTableEvents->setModel(m_resultsModel);
    // The date and the time show whole; the list gets its widest share.
    const QFontMetrics metrics(ui->treeViewTableEvents->font());
    // Measures a sample with as many digits as a real value, plus 24 pixels of room around the
    // text.
    ui->treeViewTableEvents->header()->resizeSection(0, metrics.horizontalAdvance(QStringLiteral("00.00.0000")) + 24);
    ui->treeViewTableEvents->header()->resizeSection(1, metrics.horizontalAdvance(QStringLiteral("00:00:00")) + 24);
    // Asks for 981 - 590 = 391 pixels for the left pane and 590 for the results.
    ui->splitter->setSizes({ui->splitter->width() - ui->treeViewTableEvents->maximumWidth(),
                            ui->treeViewTableEvents->maximumWidth()});
    // Comes last, once the models and the controls hold their starting state.
    connectControls();
}

CFormEventSearch::~CFormEventSearch()
{
    // Frees only the struct of pointers; the widgets belong to the dialog through their Qt
    // parents.
    delete ui;
}

void CFormEventSearch::fillStandardIntervals()
{
    // The second argument of tr is a disambiguation and part of the lookup key, so changing it
    // loses the translation.
    const QStringList names{QObject::tr("Today", "FormEventSearch"),         QObject::tr("Yesterday", "FormEventSearch"),
                            QObject::tr("Current week", "FormEventSearch"),  QObject::tr("Previous week", "FormEventSearch"),
                            QObject::tr("Current month", "FormEventSearch"), QObject::tr("Previous month", "FormEventSearch"),
                            QObject::tr("Current year", "FormEventSearch"),  QObject::tr("Previous year", "FormEventSearch"),
                            QObject::tr("All the time", "FormEventSearch")};
    // The position is stored as the item's data and dateInterval passes it to
    // getStandardIntervalDates; "Current month", for one, is 4. The order of the names must
    // therefore agree with the numbers that function takes.
    for (int index = 0; index < names.size(); ++index)
        ui->comboBoxDateIntervalStandard->addItem(names.at(index), index);
}

void CFormEventSearch::readDeviceType()
{
    CClientConnection *connection = connectedConnection(m_connectionGuid);
    if (!connection)
        return;
    // The locker lives until the method returns and so covers the use of the device pointer. Only
    // the type number is copied out.
    OXTClient::CMirrorLocker mirror(connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
    if (!mirror.storage() || !mirror.storage()->system())
        return;
    if (const OXTCore::COXTDevice *device = mirror.storage()->system()->device(m_deviceGuid))
        m_deviceType = device->deviceType();
}

void CFormEventSearch::fillKindsList()
{
    // Changes the field itself, ahead of the loop: the rows are filtered by it here, and
    // collectCheckedKinds later looks them up with the same type.
    if (m_deviceType == OXTCore::DeviceTypePortableMemoryUnit)
        m_deviceType = OXTCore::DeviceTypeKvt80Model7;
    for (const SEventKindInfo *row : *eventKindTable()) {
        // Only rows whose param1 is -1 are offered; rows with a particular param1 do not appear in
        // the list.
        if (!row || row->deviceType != m_deviceType || row->param1 != -1)
            continue;
        auto *item = new QStandardItem(eventKindLabel(*row));
        item->setCheckable(true);
        item->setEditable(false);
        item->setCheckState(Qt::Unchecked);
        // Code and parameters together let collectCheckedKinds find the same table row again from
        // the item.
        item->setData(row->code, kCodeRole);
        item->setData(QVariantList{row->param1, row->param2, row->param3}, kParametersRole);
        m_kindsModel->appendRow(item);
    }
}

void CFormEventSearch::connectControls()
{
    connect(ui->pushButtonSearch, &QPushButton::clicked, this, &CFormEventSearch::slotPushButtonFindClick);
    connect(ui->radioButtonDateIntervalStandard, &QRadioButton::toggled, this,
            &CFormEventSearch::slotRadioButtonDataIntervalStandardToggled);
    connect(ui->radioButtonDateIntevalCustom, &QRadioButton::toggled, this,
            &CFormEventSearch::slotRadioButtonDataIntervalCustomToggled);
    connect(ui->dateEditDateIntervalFrom, &QDateEdit::dateChanged, this,
            &CFormEventSearch::slotDateEditDateIntervalFromDateChanged);
    connect(ui->dateEditDateIntervalTo, &QDateEdit::dateChanged, this,
            &CFormEventSearch::slotDateEditDateIntervalToDateChanged);
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    // The holder signals for all its connections, so both slots compare the connection id before
    // they act.
    connect(holder, &CClientConnectionHolder::signalConnectionGettedKvt80ArchiveChannelsInfoForSelectEvents, this,
            &CFormEventSearch::slotConnectionGettedKvt80ArchiveChannelsInfoForSelectEvents);
    connect(holder, &CClientConnectionHolder::signalConnectionSystemDeinitialized, this,
            &CFormEventSearch::slotConnectionSystemDeinitialized);
}

void CFormEventSearch::dateInterval(QDate &from, QDate &to) const
{
    // Should neither button be checked, both dates stay as the caller passed them.
    if (ui->radioButtonDateIntervalStandard->isChecked()) {
        getStandardIntervalDates(uint(ui->comboBoxDateIntervalStandard->currentData().toInt()), from, to);
    } else if (ui->radioButtonDateIntevalCustom->isChecked()) {
        from = ui->dateEditDateIntervalFrom->date();
        to = ui->dateEditDateIntervalTo->date();
    }
}

void CFormEventSearch::collectCheckedKinds()
{
    m_selectedKinds.clear();
    // Walks the source model, not the proxy, so the order shown in the view has no influence.
    for (int row = 0; row < m_kindsModel->rowCount(); ++row) {
        const QStandardItem *item = m_kindsModel->item(row);
        if (!item || item->checkState() != Qt::Checked)
            continue;
        const int code = item->data(kCodeRole).toInt();
        const QVariantList params = item->data(kParametersRole).toList();
        // The three values are read by position below, so an item with another number of them is
        // passed over.
        if (params.size() != 3)
            continue;
        // A row that is not found adds nothing. The pointers are kept until the answer comes, so
        // the table rows must stay in place for that time.
        if (const SEventKindInfo *kind = findEventKind(eventKindTable(), code, params.at(0).toInt(),
                                                       params.at(1).toInt(), params.at(2).toInt(), m_deviceType))
            m_selectedKinds.append(kind);
    }
}

void CFormEventSearch::slotPushButtonFindClick()
{
    QDate from;
    QDate to;
    dateInterval(from, to);
    collectCheckedKinds();
    // With nothing checked no request is made, and the pending id stays that of the previous
    // search.
    if (m_selectedKinds.isEmpty())
        return;
    // A new id for each search tells its answer from a late one. Id and device are stored before
    // sending, because acceptsAnswer compares the answer with them.
    m_pendingRequestId = OXTClient::CClientDbRequestIdGenerator::instance()->nextId();
    m_pendingDeviceGuid = m_deviceGuid;
    CClientConnection *connection = connectedConnection(m_connectionGuid);
    // Without a connection neither the request nor the wait starts, and the rows of the last
    // search stay in the table.
    if (!connection)
        return;
    OXTCore::COXTMessage *message =
        OXTCore::createGetArchiveChannelsForSelectEventsMessage(m_pendingRequestId, m_pendingDeviceGuid, from, to);
    connection->sendMessage(message);
    traceTime("Send: ");
    setWaitText(QObject::tr("Please, wait.\nNecessary information is collecting...", "FormEventSearch"));
    setWaitTimeoutText(QObject::tr("Wait timeout is expired.\nNecessary information isn't collected.",
                                   "FormEventSearch"));
    startWait();
    // The dialog created the message and frees it once sendMessage has returned.
    delete message;
}

void CFormEventSearch::slotRadioButtonDataIntervalStandardToggled(bool checked)
{
    ui->comboBoxDateIntervalStandard->setEnabled(checked);
}

void CFormEventSearch::slotRadioButtonDataIntervalCustomToggled(bool checked)
{
    ui->dateEditDateIntervalFrom->setEnabled(checked);
    ui->dateEditDateIntervalTo->setEnabled(checked);
}

void CFormEventSearch::slotDateEditDateIntervalFromDateChanged(const QDate &date)
{
    // Keeps From no later than To by moving the other end: with To on 5 May, choosing 10 May here
    // sets To to 10 May. That fires the opposite slot, which finds equal dates and stops, so the
    // two do not call each other endlessly.
    if (date > ui->dateEditDateIntervalTo->date())
        ui->dateEditDateIntervalTo->setDate(date);
}

void CFormEventSearch::slotDateEditDateIntervalToDateChanged(const QDate &date)
{
    // The mirror case: a To earlier than From pulls From back to the same day.
    if (date < ui->dateEditDateIntervalFrom->date())
        ui->dateEditDateIntervalFrom->setDate(date);
}

// Reads info without a null check, so the caller has to make one first. If request 7 timed out and
// request 8 is pending, a late answer to 7 is refused by its id; an answer to 8 is refused too
// once the wait is over.
bool CFormEventSearch::acceptsAnswer(const QUuid &connectionGuid, uint requestId,
                                     const COXTDBKVT80ArchiveChannelsInfo *info) const
{
    const bool waiting = waitState() == WaitBeforeOverlay || waitState() == WaitOverlay;
    return connectionGuid == m_connectionGuid && requestId == m_pendingRequestId
           && info->deviceGuid() == m_pendingDeviceGuid && waiting;
}

void CFormEventSearch::slotConnectionGettedKvt80ArchiveChannelsInfoForSelectEvents(
    const QUuid &connectionGuid, uint clientDbRequestId, COXTDBKVT80ArchiveChannelsInfo *archiveChannelsInfo)
{
    traceTime("Get: ");
    if (!archiveChannelsInfo)
        return;
    if (acceptsAnswer(connectionGuid, clientDbRequestId, archiveChannelsInfo)) {
        traceTime("Start build: ");
        // Built at once, while the answer is still valid, and before the wait is ended, so the
        // table is already filled when the dialog can be used again.
        fillEventResults(m_resultsModel, collectFoundEvents(archiveChannelsInfo, m_selectedKinds));
        traceTime("Finish build: ");
        slotAfterWaitTimeout();
    }
    // Read here and not kept: the connection holder frees the answer.
}

void CFormEventSearch::slotConnectionSystemDeinitialized(const QUuid &connectionGuid)
{
    // Ignores other connections, and does nothing when no search is pending.
    if (connectionGuid == m_connectionGuid && isWaiting())
        slotAfterWaitTimeout();
}

} // namespace OXTGui
