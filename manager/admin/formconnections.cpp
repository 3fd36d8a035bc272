/*
 * Builds the window around a model handed in by the caller and routes its buttons to a
 * CConnectionsTree working on the window's view. When the tree reports a selection change, the
 * buttons are enabled or disabled and the connect button gets its caption; that caption then
 * decides whether a click connects or disconnects. State changes announced by the connection
 * holder refresh the caption for the selected connection. The column layout is restored and saved
 * together with the dialog's own settings.
 */
#include "formconnections.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "admin/connectionstree.h"
#include "admin/headerstate.h"
#include "connectionholder.h"
#include "widgets/screenfit.h"

namespace OXTGui {

using OXTClient::CClientConnection;

namespace {

// Loading and saving both pass this group name; changing it leaves column states stored under the
// old name unread.
const char kHeaderGroup[] = "TreeViewConnections";

QString formText(const char *text)
{
    return QCoreApplication::translate("DialogConnections", text);
}

QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *push = new QPushButton(text, parent);
    push->setObjectName(QLatin1String(name));
    // Push buttons in a QDialog are auto-default unless told otherwise, so without this Enter
    // pressed in the tree could trigger one of the commands.
    push->setAutoDefault(false);
    return push;
}

QFrame *sunkenLine(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Serves both as the caption and as the text slotConnectDisconnect() compares against, so the two
// stay equal in a translated interface as well.
QString connectText()
{
    return QObject::tr("Connect", "ConnectionsConst");
}

} // namespace

CFormConnections::CFormConnections(QStandardItemModel *model, QWidget *parent, Qt::WindowFlags flags)
    : CManagerSavedGeometryDialog(parent, flags)
    , m_view(new QTreeView(this))
{
    setObjectName(QStringLiteral("DialogConnections"));
    setWindowTitle(formText("Connections"));
    m_view->setObjectName(QStringLiteral("treeViewConnections"));
    m_view->setRootIsDecorated(false);
    m_view->header()->setHighlightSections(false);
    m_view->header()->setSortIndicatorShown(false);
    m_add = button(this, "pushButtonAddConnection", formText("Add..."));
    m_change = button(this, "pushButtonChangeConnection", formText("Change..."));
    m_connectDisconnect = button(this, "pushButtonConnectDisconnect", connectText());
    m_remove = button(this, "pushButtonRemoveConnection", formText("Remove"));
    QPushButton *close = button(this, "pushButtonClose", formText("Close"));

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_add);
    buttons->addWidget(m_change);
    buttons->addWidget(sunkenLine(this));
    buttons->addWidget(m_connectDisconnect);
    buttons->addWidget(sunkenLine(this));
    buttons->addWidget(m_remove);
    buttons->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(m_view);
    top->addLayout(buttons);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(bottom);
    resizeWithinScreen(this, QSize(700, 300));
    setMinimumSize(400, 300);

    // setModel() gives the view a new selection model, so it comes before the tree is built on the
    // view; connections made to an earlier selection model would miss the operator's selections.
    m_view->setModel(model);
    m_view->setSortingEnabled(true);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree = new CConnectionsTree(m_view, nullptr);

    connect(m_add, &QPushButton::clicked, m_tree, &CConnectionsTree::slotAddConnection);
    connect(m_change, &QPushButton::clicked, m_tree, &CConnectionsTree::slotChangeConnection);
    connect(m_remove, &QPushButton::clicked, m_tree, &CConnectionsTree::slotRemoveConnection);
    connect(m_connectDisconnect, &QPushButton::clicked, this, &CFormConnections::slotConnectDisconnect);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_tree, &CConnectionsTree::signalChangeTreeSelection, this, &CFormConnections::slotChangeTreeSelection);
    connect(OXTClient::CClientConnectionHolder::instance(),
            &OXTClient::CClientConnectionHolder::signalChangedConnectionState, this,
            &CFormConnections::slotConnectionChangedState);
    // These three commands act on a selected connection and stay disabled until
    // slotChangeTreeSelection() reports one; Add needs no selection and is left enabled.
    m_change->setEnabled(false);
    m_remove->setEnabled(false);
    m_connectDisconnect->setEnabled(false);
    // A zero timer fires once control is back in the event loop, so the first row is selected
    // after construction has finished. With this as the context object, the call is dropped if the
    // dialog is destroyed earlier.
    QTimer::singleShot(0, this, &CFormConnections::slotSelectFirstRow);
}

CFormConnections::~CFormConnections()
{
    // The view is a child widget and is destroyed later, by the base class, so it still exists
    // while the tree that works on it is deleted.
    delete m_tree;
}

QString CFormConnections::formName() const
{
    return QStringLiteral("FormConnections");
}

void CFormConnections::slotSelectFirstRow()
{
    m_tree->selectFirstRow();
}

// Without a connection the present caption stays. Only the Disconnected state offers "Connect";
// every other state offers "Disconnect".
void CFormConnections::captionConnectDisconnect(const CClientConnection *connection)
{
    if (!connection)
        return;
    m_connectDisconnect->setText(connection->state() == CClientConnection::Disconnected
                                     ? connectText()
                                     : QObject::tr("Disconnect", "ConnectionsConst"));
}

// When the selection is lost the caption is left alone, since the button is disabled and the next
// selection sets it again.
void CFormConnections::slotChangeTreeSelection(bool selectionFlag)
{
    m_change->setEnabled(selectionFlag);
    m_remove->setEnabled(selectionFlag);
    m_connectDisconnect->setEnabled(selectionFlag);
    if (selectionFlag)
        captionConnectDisconnect(m_tree->selectedConnection());
}

void CFormConnections::slotConnectDisconnect()
{
    // The caption is the record of which command is on offer, so a click does what the button
    // says. Any code that sets another text on this button changes the command too, because
    // everything but the connect text means disconnect.
    if (m_connectDisconnect->text() == connectText())
        m_tree->slotConnect();
    else
        m_tree->slotDisconnect();
}

// The states passed in are ignored: the caption is worked out from the connection's own current
// state, the same way as after a selection change.
void CFormConnections::slotConnectionChangedState(const QUuid &connectionGuid,
                                                  CClientConnection::EConnectionState newState,
                                                  CClientConnection::EConnectionState oldState,
                                                  const QString &additionalInfo)
{
    Q_UNUSED(newState)
    Q_UNUSED(oldState)
    Q_UNUSED(additionalInfo)
    const CClientConnection *connection = m_tree->selectedConnection();
    // The signal carries the GUID of the connection that changed; a change in one that is not
    // selected must not alter the button.
    if (connection && connection->guid() == connectionGuid)
        captionConnectDisconnect(connection);
}

void CFormConnections::slotLoadSettings()
{
    CManagerSavedGeometryDialog::slotLoadSettings();
    if (restoreHeaderState(m_view->header(), settingsPath(), QLatin1String(kHeaderGroup)))
        return;
    // Until the operator sizes them, the columns fit their texts.
    for (int column = 0; column < m_view->header()->count(); ++column)
        m_view->resizeColumnToContents(column);
}

// Uses the same path and group as slotLoadSettings(), so the column state written here is what the
// next load looks for.
void CFormConnections::slotFinished()
{
    CManagerSavedGeometryDialog::slotFinished();
    saveHeaderState(m_view->header(), settingsPath(), QLatin1String(kHeaderGroup));
}

} // namespace OXTGui
