/*
 * Shows the result of an update check and leads the operator to the downloaded installer. One
 * constructor owns a downloader: it connects the signals, starts the check from the event loop,
 * and the slots then change the labels, the text and the button as answers come in. The other
 * constructor gets an installer path and wires the button at once, with no downloader behind it.
 * Both share m_installerPath, which says whether there is something to install, and
 * m_installConnected, which keeps the button wired one time.
 */
#include "formupdate.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "downloader.h"
#include "platform/folders.h"
#include "widgets/screenfit.h"

namespace OXTGui {

namespace {

// A form left open closes itself after a day.
constexpr int kCloseAfterMs = 86400000;

// Uses the translation context "DialogUpdate", while the tr calls of the class use the class
// context with "FormUpdate" as disambiguation. The same English text can therefore need an entry
// in both places.
QString formText(const char *text)
{
    return QCoreApplication::translate("DialogUpdate", text);
}

// The equal stretches on both sides keep the widget in the middle. The returned layout has no
// parent yet, so the caller has to add it to another layout, which then owns it.
QHBoxLayout *centredRow(QWidget *widget)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(widget);
    row->addStretch();
    return row;
}

} // namespace

QString updateSettingsPath()
{
    return OXTPlatform::managerFolder(QStringLiteral("ManagerSettings/Update"));
}

// Reads the ini file at each call, so a new address counts from the next check on. A missing key
// gives an empty string, and trimming turns a value of spaces alone into an empty one too.
QString updateServerAddress()
{
    QSettings settings(updateSettingsPath(), QSettings::IniFormat);
    return settings.value(QStringLiteral("Update/ServerAddress")).toString().trimmed();
}

CFormUpdate::CFormUpdate(QWidget *parent, Qt::WindowFlags flags)
    : CManagerSavedGeometryDialog(parent, flags)
    , m_downloader(new OXTCore::Downloader)
{
    // The widgets have to exist before the signals are connected, because every connected slot
    // writes to them.
    buildForm();
    connect(m_downloader.get(), &OXTCore::Downloader::updateReady, this, &CFormUpdate::slotUpdateReady);
    connect(m_downloader.get(), &OXTCore::Downloader::requestError, this, &CFormUpdate::showRequestError);
    connect(m_downloader.get(), &OXTCore::Downloader::signalActualVer, this, &CFormUpdate::slotActualVer);
    // A newer build whose link names no installer leaves nothing downloading.
    connect(m_downloader.get(), &OXTCore::Downloader::finished, this, [this]() {
        if (m_installerPath.isEmpty())
            m_labelStatusUpdate->hide();
    });
    m_textEdit->setReadOnly(true);
    m_textEdit->hide();
    // The button stays hidden and without a click handler until the downloader reports a newer
    // build.
    m_pushButton->hide();
    m_pushButton->setText(tr("Download new version", "FormUpdate"));
    m_labelStatusUpdate->hide();
    m_labelVersionStatus->setText(tr("Verification of presence of updates", "FormUpdate"));
    // The check starts once the form runs and answers while it is shown;
    // nothing waits for it here.
    QTimer::singleShot(0, this, [this]() { m_downloader->startCheck(updateServerAddress(), false); });
    // Passing this as the context ties the timer to the form: if the form is destroyed earlier,
    // the call is dropped.
    QTimer::singleShot(kCloseAfterMs, this, &CFormUpdate::slotClose);
}

// m_downloader stays null here, so no signal changes the form later. The path is taken as given
// and is tested in installUpdate, at the click.
CFormUpdate::CFormUpdate(int actualVer, const QString &desc, const QString &filePath, QWidget *parent,
                         Qt::WindowFlags flags)
    : CManagerSavedGeometryDialog(parent, flags)
    , m_installerPath(filePath)
{
    buildForm();
    m_textEdit->setReadOnly(true);
    m_textEdit->setPlainText(desc);
    m_labelStatusUpdate->hide();
    m_pushButton->setText(tr("Install new version", "FormUpdate"));
    m_labelVersionStatus->setText(versionText(actualVer));
    connect(m_pushButton, &QPushButton::clicked, this, &CFormUpdate::installUpdate);
    // Tells slotUpdateReady that the handler is in place; a second connection would open the
    // folder twice for each click.
    m_installConnected = true;
    QTimer::singleShot(kCloseAfterMs, this, &CFormUpdate::slotClose);
}

// Defined here because unique_ptr needs the complete Downloader type to delete it, and the header
// only declares that class.
CFormUpdate::~CFormUpdate() = default;

void CFormUpdate::buildForm()
{
    setObjectName(QStringLiteral("DialogUpdate"));
    setWindowTitle(formText("Checking update"));
    resizeWithinScreen(this, QSize(400, 300));
    setMinimumSize(300, 200);
    auto *layout = new QVBoxLayout(this);

    m_labelVersionStatus = new QLabel(formText("Verification of presence of updates"), this);
    m_labelVersionStatus->setObjectName(QStringLiteral("labelVersionStatus"));
    // Whatever is set on this label is read as markup, which is why showRequestError escapes its
    // text first.
    m_labelVersionStatus->setTextFormat(Qt::RichText);
    layout->addLayout(centredRow(m_labelVersionStatus));

    m_textEdit = new QTextEdit(this);
    m_textEdit->setObjectName(QStringLiteral("textEdit"));
    layout->addWidget(m_textEdit);

    m_labelStatusUpdate = new QLabel(formText("File download..."), this);
    m_labelStatusUpdate->setObjectName(QStringLiteral("labelStatusUpdate"));
    layout->addWidget(m_labelStatusUpdate);

    m_pushButton = new QPushButton(formText("Download new version"), this);
    m_pushButton->setObjectName(QStringLiteral("pushButton"));
    m_pushButton->setMinimumSize(150, 30);
    QHBoxLayout *buttonRow = centredRow(m_pushButton);
    buttonRow->setContentsMargins(0, 10, 0, 0);
    layout->addLayout(buttonRow);

    m_pushButtonClose = new QPushButton(formText("Close"), this);
    m_pushButtonClose->setObjectName(QStringLiteral("pushButtonClose"));
    auto *closeRow = new QHBoxLayout;
    closeRow->setContentsMargins(0, 10, 0, 0);
    closeRow->addStretch();
    closeRow->addWidget(m_pushButtonClose);
    layout->addLayout(closeRow);
    connect(m_pushButtonClose, &QPushButton::clicked, this, &CFormUpdate::accept);
}

// Only the last number varies; 3 and 0 are written here, so a new major or minor number needs an
// edit in this method.
QString CFormUpdate::versionText(int actualVer)
{
    return tr("The new version is available", "FormUpdate") + QStringLiteral(": ") + QStringLiteral("3") +
           QStringLiteral(".") + QStringLiteral("0") + QStringLiteral(".") + QString::number(actualVer);
}

void CFormUpdate::showDescription(const QString &desc)
{
    m_textEdit->setReadOnly(true);
    // The server's text is shown as it stands, never as markup.
    m_textEdit->setPlainText(desc);
    m_textEdit->show();
}

void CFormUpdate::slotActualVer(int actualVer, const QString &desc)
{
    // An equal or lower number counts as up to date: with a BuildNumber of 500, answers of 499 and
    // 500 end here and 501 goes on to the download state.
    if (actualVer <= OXTCore::Downloader::BuildNumber) {
        m_labelVersionStatus->setText(tr("You use the latest version", "FormUpdate"));
        m_labelVersionStatus->setStyleSheet(QStringLiteral("font-weight: bold"));
        showDescription(desc);
        return;
    }
    showDescription(desc);
    m_labelStatusUpdate->setText(tr("The file is downloading...", "FormUpdate"));
    m_labelStatusUpdate->show();
    m_pushButton->show();
    // Visible but disabled: there is no installer path yet. slotUpdateReady stores the path and
    // enables the button.
    m_pushButton->setEnabled(false);
    m_pushButton->setText(tr("Install new version", "FormUpdate"));
    m_labelVersionStatus->setText(versionText(actualVer));
}

void CFormUpdate::slotUpdateReady(int actualVer, const QString &desc, const QString &filePath)
{
    m_installerPath = filePath;
    showDescription(desc);
    m_labelStatusUpdate->hide();
    m_pushButton->show();
    m_pushButton->setEnabled(true);
    m_pushButton->setText(tr("Install new version", "FormUpdate"));
    m_labelVersionStatus->setText(versionText(actualVer));
    // Qt keeps duplicate connections, so without this test a repeated signal would make one click
    // run installUpdate several times.
    if (!m_installConnected) {
        connect(m_pushButton, &QPushButton::clicked, this, &CFormUpdate::installUpdate);
        m_installConnected = true;
    }
}

void CFormUpdate::showRequestError(int code)
{
    QString text;
    switch (code) {
    case 3:
        text = tr("Network Error (code 3)", "FormUpdate");
        break;
    case 99:
        text = tr("Network Error (code 99)", "FormUpdate");
        break;
    case 203:
        text = tr("Error 203: File not found at the server", "FormUpdate");
        break;
    // The numbers 440 to 444 are part of the texts and do not follow the constants, so a changed
    // constant needs its text changed by hand.
    case OXTCore::Downloader::LocalFileNotOpen:
        text = tr("Error 440: Local file not open", "FormUpdate");
        break;
    case OXTCore::Downloader::FileDoesNotMatch:
        text = tr("Error 441: The downloaded file does not match the announced size and checksum", "FormUpdate");
        break;
    case OXTCore::Downloader::AnswerWithoutChecksum:
        text = tr("Error 442: The update answer gives no size and checksum of the file", "FormUpdate");
        break;
    case OXTCore::Downloader::ArchiveWithoutInstaller:
        text = tr("Error 443: The downloaded archive holds no installer", "FormUpdate");
        break;
    case OXTCore::Downloader::NoUpdateServer:
        text = tr("Error 444: No update server is set", "FormUpdate");
        break;
    default:
        // Codes without a text of their own still show their number: 500 gives "Error 500".
        text = tr("Error %1", "FormUpdate").arg(code);
        break;
    }
    // Plain text: the label renders rich text otherwise.
    m_labelVersionStatus->setText(text.toHtmlEscaped());
    m_labelStatusUpdate->hide();
}

void CFormUpdate::installUpdate()
{
    // Does nothing without a path, as before slotUpdateReady. endsWith compares case-sensitively
    // by default, so the name has to end in lower-case "exe".
    if (m_installerPath.isEmpty() || !m_installerPath.endsWith(QLatin1String("exe")))
        return;
    const QFileInfo installer(m_installerPath);
    // Looked up at the click, since the file can vanish after the download. absolutePath leaves
    // out the file name: for C:/a/setup.exe the folder C:/a is opened.
    if (installer.isFile()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(installer.absolutePath()));
        return;
    }
    m_labelStatusUpdate->setText(tr("The file was deleted. Check the antivirus settings", "FormUpdate"));
    m_labelStatusUpdate->show();
}

// Goes through the button, so the timed close ends in accept just like a click by the operator.
void CFormUpdate::slotClose()
{
    m_pushButtonClose->click();
}

} // namespace OXTGui
