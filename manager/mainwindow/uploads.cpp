// The main window's uploads of archive, instrument, .oxt3 and video files to
// a service. Files are checked before anything is sent, so that the begin
// message announces only what will go; the sending itself is paced by the
// service's acknowledgements (CUploadSession), never by sleeping.

#include "uploads.h"

#include "mainform.h"

#include <QCollator>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QReadWriteLock>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <QtAlgorithms>

#include <algorithm>
#include <memory>

#include "clientdispatcher.h"
#include "connectionholder.h"
#include "devconfig/formselectdevice.h"
#include "mirrorlocker.h"
#include "model/accountoperations.h"
#include "model/changeinfo.h"
#include "model/corefunctions.h"
#include "model/device.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/system.h"
#include "state/uploadfiles.h"
#include "uploadprocessingwatch.h"
#include "uploadsession.h"
#include "video/convertervideo.h"
#include "video/threadcollector.h"
#include "widgets/popupnotification.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CClientDispatcher;
using OXTClient::CConverterVideo;
using OXTClient::CMirrorLocker;

namespace {

// The second argument of tr is the disambiguating comment, not the context, which is QObject.
// Translations are stored under that pair, so changing the string here would lose them and show
// the English source.
QString text(const char *source)
{
    return QObject::tr(source, "mainformoxtmanager");
}

// Blocks until the operator closes it, unlike showWarning.
void showNoCorrectFiles(QWidget *parent)
{
    QMessageBox::information(parent, QObject::tr("Information", "MessageBox"),
                             text("There are no corrected files to send"), QMessageBox::Ok);
}

// The connection the device form chose, when it is connected.
CClientConnection *connectedConnection(const QUuid &guid)
{
    CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(guid);
    return connection && connection->state() == CClientConnection::Connected ? connection : nullptr;
}

// Runs the device form; the connection it chose when the operator accepted
// and the connection is up, else null.
CClientConnection *confirmDevice(CFormSelectDevice &form)
{
    if (form.exec() != QDialog::Accepted)
        return nullptr;
    // Looked up only after the form has closed, since the connection may have dropped while it was
    // open. Callers treat null as a quiet end of the command, whether the operator cancelled or
    // the connection is gone.
    return connectedConnection(form.getServerConnectionGuid());
}

// Every file checked lands in exactly one of the two lists, in the order it was given.
struct SCheckedFiles
{
    QStringList files;
    QStringList leftOut; // "<file>: <reason>"
};

// Archive and video files are judged one by one; only whole JSON files are also bounded by their
// sum.
SCheckedFiles checkFiles(const QStringList &files, EUploadFile kind)
{
    SCheckedFiles checked;
    qint64 wholeBytes = 0;
    for (const QString &file : files) {
        QString problem = uploadFileProblem(file, kind);
        // Whole files travel in one upload, which the service bounds as a whole.
        if (problem.isEmpty() && kind == EUploadFile::WholeJson) {
            // A file with a problem of its own is not counted. The sum keeps growing after the
            // limit is passed, so the later files are left out too and those accepted are the
            // leading ones in the given order. A sum exactly at the limit still passes.
            wholeBytes += QFileInfo(file).size();
            if (wholeBytes > kMaxUploadBytes)
                problem = text("the files together are larger than the server takes in one upload");
        }
        if (problem.isEmpty())
            checked.files.append(file);
        else
            checked.leftOut.append(QFileInfo(file).fileName() + QStringLiteral(": ") + problem);
    }
    return checked;
}

// A warning that leaves the window and the upload running: file names are
// shown as they are, never as markup.
void showWarning(QWidget *parent, const QString &message)
{
    auto *box = new QMessageBox(QMessageBox::Warning, QObject::tr("Warning", "MessageBox"), message, QMessageBox::Ok,
                                parent);
    // open() returns at once, so the box has to outlive this function and free itself when it is
    // closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->open();
}

void showFilesLeftOut(QWidget *parent, const QStringList &leftOut)
{
    if (!leftOut.isEmpty())
        showWarning(parent, text("These files are not sent:") + QLatin1Char('\n') + leftOut.join(QLatin1Char('\n')));
}

// The files that can go as they stand; the operator is told of the others.
QStringList sendableFiles(QWidget *parent, const QStringList &files, EUploadFile kind)
{
    // The operator is told of the files left out even when none remain, so a caller that gets an
    // empty list can simply return.
    const SCheckedFiles checked = checkFiles(files, kind);
    showFilesLeftOut(parent, checked.leftOut);
    return checked.files;
}

// The files of one device that one begin message names; steps is their share
// of the bar.
CUploadSession::SJob uploadJob(int kind, const QStringList &paths, const QUuid &deviceGuid, const QString &name,
                               uint steps)
{
    // Serial, camera and countsFiles keep the defaults of SJob; callers that need them set them on
    // the result.
    CUploadSession::SJob job;
    job.kind = kind;
    job.paths = paths;
    job.deviceGuid = deviceGuid;
    job.name = name;
    job.steps = steps;
    return job;
}

// Each video file as one upload of its own, its camera from the registrator's
// folder layout when applyPathRule, else the default.
void addVideoJobs(CUploadSession *session, const QStringList &files, const QUuid &deviceGuid,
                  const QByteArray &serial, int camera, bool applyPathRule)
{
    for (const QString &file : files) {
        // The steps come from the same uploadPacketCount that packetTotal adds up, so the jobs'
        // shares match the total the callers give to beginSession. Change both together, or the
        // bar ends short or overruns.
        CUploadSession::SJob job = uploadJob(CClientDispatcher::UploadVideo, QStringList{file}, deviceGuid,
                                             QFileInfo(file).fileName(), uploadPacketCount(QFileInfo(file).size()));
        job.serial = serial;
        job.camera = applyPathRule ? cameraNumberFromPath(file, camera) : camera;
        session->addJob(job);
    }
}

uint packetTotal(const QStringList &files)
{
    uint total = 0;
    for (const QString &file : files)
        total += uploadPacketCount(QFileInfo(file).size());
    return total;
}

// Instrument JSON files go in name order.
void sortFiles(QStringList &files)
{
    // Full paths are compared by character code, so the folder decides before the file name,
    // capitals come before small letters, and digits are not read as numbers: "a10.json" precedes
    // "a2.json".
    std::sort(files.begin(), files.end(), [](const QString &a, const QString &b) { return a < b; });
}

// The instrument files of one device among those chosen, in the order they
// are sent; the operator is told when there are none.
QStringList jsonFilesOfOneDevice(QWidget *parent, const QStringList &chosen)
{
    // An empty result means the message has already been shown; callers only return.
    QStringList files = selectJsonFilesOfOneDevice(chosen);
    if (files.isEmpty())
        showNoCorrectFiles(parent);
    else
        sortFiles(files);
    return files;
}

} // namespace

// The window is also the QObject parent, so this object goes with it. Both pointers are kept as
// given and have to stay valid as long as uploads can be started.
CMainFormUploads::CMainFormUploads(COXTManagerMainForm *window, CThreadGarbageCollector *threads)
    : QObject(window)
    , m_window(window)
    , m_threads(threads)
{
}

// ------------------------------------------------------------ the session

CUploadSession *CMainFormUploads::session() const
{
    return m_session;
}

CFormSelectDevice *CMainFormUploads::videoDeviceForm() const
{
    return m_videoForm;
}

// More than a query: when an upload runs, its progress dialog is brought to the front, so that the
// operator sees why the command did nothing. The commands that send without a modeless form call
// it before asking for files.
bool CMainFormUploads::busy()
{
    if (!m_session || !m_session->isRunning())
        return false;
    if (QProgressDialog *progress = m_session->progressDialog()) {
        progress->raise();
        progress->activateWindow();
    }
    return true;
}

// Made on first use and then kept for later sessions, since a notice may come long after the
// session that sent the file is gone. The time-out setting is therefore read once, and a changed
// value counts from the next start of the program.
CUploadProcessingWatch *CMainFormUploads::processingWatch()
{
    if (!m_processingWatch) {
        m_processingWatch = new CUploadProcessingWatch(m_window);
        QSettings settings(COXTManagerMainForm::settingsFilePath(), QSettings::IniFormat);
        bool ok = false;
        const int timeout = settings.value(QStringLiteral("MainSettings/UploadProcessingTimeout")).toInt(&ok);
        // A missing key, a text such as "abc", zero or a negative number leaves the watch's own
        // time-out of 600000 ms in force.
        if (ok && timeout > 0)
            m_processingWatch->setTimeout(timeout);
        connect(m_processingWatch, &CUploadProcessingWatch::signalNotConfirmed, this,
                [this](const QUuid &connectionGuid, const QString &name) {
                    m_window->slotShowPopUpNotification(
                        connectionGuid, text("The server has not reported the processing of %1").arg(name));
                });
    }
    return m_processingWatch;
}

// Prepares a session and ties it to the processing watch; the caller then adds the jobs and calls
// start(). totalSteps has to be the sum of the steps of those jobs. doneText may be empty, in
// which case success is not announced.
CUploadSession *CMainFormUploads::beginSession(CClientConnection *connection, uint totalSteps,
                                                        const QString &doneText)
{
    // The previous session is deleted whatever its state, which is why the load commands check
    // busy() beforehand.
    delete m_session;
    auto *session = new CUploadSession(m_window, connection, totalSteps, m_window);
    m_session = session;
    // The lambdas below run later and capture the GUID by value, so they do not depend on the
    // connection object still being there.
    const QUuid connectionGuid = connection->guid();
    connect(session, &CUploadSession::signalUploadBegun, this,
            [this, connectionGuid](const QString &name) { processingWatch()->expect(connectionGuid, name); });
    // "Wait for the message" makes no sense once the message is there.
    auto processed = std::make_shared<bool>(false);
    // The flag is shared because both lambdas outlive this function. Each ended upload overwrites
    // it, so at the end it tells whether the notice for the last one had already come.
    connect(session, &CUploadSession::signalUploadEnded, this,
            [this, connectionGuid, processed](const QString &name, bool noticeFollows) {
                *processed = processingWatch()->uploadEnded(connectionGuid, name, noticeFollows);
            });
    connect(session, &CUploadSession::signalFinished, this,
            [this, session, connectionGuid, doneText, processed](int end) {
        // The text appears when the session did not fail, a text was given and the notice is still
        // awaited. The ".arc" upload is the one that gives a text; the others pass an empty one.
        if (end != CUploadSession::Failed && !doneText.isEmpty() && !*processed)
            m_window->slotShowPopUpNotification(connectionGuid, doneText);
        // The list is copied and the deletion deferred, because this lambda runs inside a signal
        // of the session itself.
        const QStringList failures = session->failures();
        session->deleteLater();
        if (!failures.isEmpty())
            showWarning(m_window, text("Not everything was sent to the server:") + QLatin1Char('\n')
                                  + failures.join(QLatin1Char('\n')));
    });
    return session;
}

// One file in packets (".arc" and ".oxt3").
void CMainFormUploads::uploadPacketFile(CClientConnection *connection, int kind, const QString &path,
                                           const QUuid &deviceGuid, const QString &doneText)
{
    // Both packet formats are checked under the Archive rules. When the file cannot go, the
    // operator has been told and no session is made.
    const QStringList files = sendableFiles(m_window, {path}, EUploadFile::Archive);
    if (files.isEmpty())
        return;
    startOneJob(connection, kind, files, deviceGuid, QFileInfo(path).fileName(),
                uploadPacketCount(QFileInfo(path).size()), doneText);
}

// The only job takes all the steps of the session, so the same number serves as its share and as
// the total.
void CMainFormUploads::startOneJob(CClientConnection *connection, int kind, const QStringList &paths,
                                   const QUuid &deviceGuid, const QString &name, uint steps, const QString &doneText)
{
    CUploadSession *session = beginSession(connection, steps, doneText);
    session->addJob(uploadJob(kind, paths, deviceGuid, name, steps));
    session->start();
}

// ------------------------------------------------------------ ".arc"

void CMainFormUploads::loadArc()
{
    // Asks for the file, then the device, then moves the device if another subdivision was chosen,
    // and sends the archive last. Cancelling either dialog ends the command before anything is
    // sent.
    if (busy())
        return;
    const QString path = QFileDialog::getOpenFileName(m_window, text("Load data"), QString(),
                                                      text("OXT-archive") + QStringLiteral("(*.arc)"));
    if (path.isEmpty())
        return;
    CFormSelectDevice form(path, m_window, Qt::WindowCloseButtonHint, QStringList());
    CClientConnection *connection = confirmDevice(form);
    if (!connection)
        return;
    const QUuid deviceGuid = form.getSelectedDeviceGuid();
    const QUuid subdivisionGuid = form.getSubdivisionGuid();
    QUuid deviceSubdivision;
    {
        // The block limits the locker's life to this lookup. Only the subdivision's GUID is
        // carried out of it, never the device pointer, and nothing is sent while the locker
        // exists.
        CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
        // Storage, system and device holder may each be null; any of them leaves device null, and
        // the command ends without a message.
        OXTCore::COXTSystem *system = mirror.storage() ? mirror.storage()->system() : nullptr;
        OXTCore::COXTDevice *device =
            system && system->deviceHolder() ? system->deviceHolder()->devices().value(deviceGuid) : nullptr;
        if (!device)
            return;
        deviceSubdivision = device->subDivisionGuid();
    }
    // The archive belongs to the subdivision chosen for it: the device moves first.
    if (!subdivisionGuid.isNull() && subdivisionGuid != deviceSubdivision) {
        // Reached when the form gave a subdivision that differs from the device's present one; a
        // null GUID or the same one sends no change. The message goes out on the connection that
        // then carries the archive, ahead of it.
        OXTCore::COXTMessage *change =
            OXTCore::createChangeMessage(OXTCore::RouteToAllClients, OXTCore::OperationEditDeviceParameters);
        change->appendObject(new OXTCore::COXTChangeInfo(deviceGuid, OXTCore::COXTDevice::ClassID,
                                                         OXTCore::COXTDevice::SubDivisionGuidPropertyId,
                                                         QVariant::fromValue(subdivisionGuid)));
        connection->sendMessage(change);
        delete change;
    }
    uploadPacketFile(connection, CClientDispatcher::UploadArc, path, deviceGuid,
                     text("The data was uploaded to the server.\nWait for the message about the end of their "
                          "processing"));
}

// ------------------------------------------------------------ ".oxt3"

void CMainFormUploads::loadOxt3Archive()
{
    loadOxt3ArchiveFile(QString());
}

// A given path skips the file dialog, an empty one opens it; from there on both ways are the same.
void CMainFormUploads::loadOxt3ArchiveFile(const QString &filePath)
{
    if (busy())
        return;
    QString path = filePath;
    if (path.isEmpty())
        path = QFileDialog::getOpenFileName(m_window, text("Load data"), QString(),
                                            text("OXT3-archive") + QStringLiteral("(*.oxt3)"));
    if (path.isEmpty())
        return;
    CFormSelectDevice form(path, m_window, Qt::WindowCloseButtonHint, QStringList());
    CClientConnection *connection = confirmDevice(form);
    if (!connection)
        return;
    uploadPacketFile(connection, CClientDispatcher::UploadOxt3, path, form.getSelectedDeviceGuid(), QString());
}

// ------------------------------------------------------------ instrument JSON files

void CMainFormUploads::loadArchiveReg()
{
    if (busy())
        return;
    const QStringList chosen = QFileDialog::getOpenFileNames(m_window, text("Load data"), QString(),
                                                             text("OXT-archive") + QStringLiteral("(*.json)"));
    if (chosen.isEmpty())
        return;
    const QStringList files = jsonFilesOfOneDevice(m_window, chosen);
    if (files.isEmpty())
        return;
    // The first file can stand for all of them in the form, because the list has been narrowed to
    // one device.
    CFormSelectDevice form(files.first(), m_window, Qt::WindowCloseButtonHint, QStringList());
    CClientConnection *connection = confirmDevice(form);
    if (!connection)
        return;
    const QStringList sendable = sendableFiles(m_window, files, EUploadFile::WholeJson);
    if (sendable.isEmpty())
        return;
    // Whole files count one step each, not their packets: three sendable files make three steps.
    // The upload is named after the folder of the first file sent.
    startOneJob(connection, CClientDispatcher::UploadJson, sendable, form.getSelectedDeviceGuid(),
                QFileInfo(sendable.first()).path(), uint(sendable.size()), QString());
}

// ------------------------------------------------------------ a registrator's folder

void CMainFormUploads::loadDirectoryReg()
{
    // Sends a folder's JSON and video files in one session when there are JSON files, and hands
    // the videos to sendVideoFiles when there are none. With JSON files present, they determine
    // the device, and the videos are then picked by the serial number from the form.
    if (busy())
        return;
    const QString folder = QFileDialog::getExistingDirectory(m_window, text("Choose directory"), QString(),
                                                             QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly);
    if (folder.isEmpty())
        return;
    QStringList jsonFiles;
    QStringList videoFiles;
    for (const QString &file : OXTCore::recursiveFileList(folder)) {
        // The suffix is lowered before comparing, so "A.JSON" counts as well. Files with other
        // suffixes are passed over without a message.
        const QString suffix = QFileInfo(file).suffix().toLower();
        if (suffix == QLatin1String("json"))
            jsonFiles.append(file);
        else if (suffix == QLatin1String("mp4"))
            videoFiles.append(file);
    }
    // An empty video list goes the same way: sendVideoFiles then tells the operator that there is
    // nothing to send.
    if (jsonFiles.isEmpty()) {
        sendVideoFiles(videoFiles);
        return;
    }
    const QStringList files = jsonFilesOfOneDevice(m_window, jsonFiles);
    if (files.isEmpty())
        return;
    CFormSelectDevice form(files.first(), m_window, Qt::WindowCloseButtonHint, QStringList());
    CClientConnection *connection = confirmDevice(form);
    if (!connection)
        return;
    const std::unique_ptr<OXTCore::COXTKVT80SerialNumber> serial = form.getSerialNumberObject();
    const QStringList videos = selectVideoFilesOfDevice(videoFiles, *serial, nullptr);
    const SCheckedFiles json = checkFiles(files, EUploadFile::WholeJson);
    const SCheckedFiles video = checkFiles(videos, EUploadFile::Video);
    // Both checks are finished first, so that the operator gets one list for JSON and video files
    // together.
    showFilesLeftOut(m_window, json.leftOut + video.leftOut);
    if (json.files.isEmpty() && video.files.isEmpty())
        return;
    // The bar mixes units: one step per JSON file and one per video packet. Three JSON files with
    // videos of 10 and 5 packets make 3 + 15 = 18 steps.
    const uint total = uint(json.files.size()) + packetTotal(video.files);
    CUploadSession *session = beginSession(connection, total, QString());
    if (!json.files.isEmpty()) {
        CUploadSession::SJob job =
            uploadJob(CClientDispatcher::UploadJson, json.files, form.getSelectedDeviceGuid(),
                      QFileInfo(jsonFiles.first()).path() + text(" (archive)"), uint(json.files.size()));
        job.countsFiles = true;
        session->addJob(job);
    }
    // The videos follow the JSON job in the same session. Camera 1 is the fallback where the
    // folder layout gives no number.
    addVideoJobs(session, video.files, form.getSelectedDeviceGuid(), serial->toByteArray(), 1, true);
    session->start();
}

void CMainFormUploads::sendVideoFiles(const QStringList &files)
{
    const QStringList selected = selectVideoFilesOfOneDevice(files, nullptr);
    if (selected.isEmpty()) {
        showNoCorrectFiles(m_window);
        return;
    }
    CFormSelectDevice form(selected.first(), m_window, Qt::WindowCloseButtonHint, QStringList());
    CClientConnection *connection = confirmDevice(form);
    if (!connection)
        return;
    const QStringList sendable = sendableFiles(m_window, selected, EUploadFile::Video);
    if (sendable.isEmpty())
        return;
    CUploadSession *session = beginSession(connection, packetTotal(sendable), QString());
    // The camera number from the form is only the fallback here, as the path rule is applied to
    // each file.
    addVideoJobs(session, sendable, form.getSelectedDeviceGuid(), form.getSerialNumber(), form.getCameraNumber(),
                 true);
    session->start();
}

// ------------------------------------------------------------ video files

void CMainFormUploads::loadVideoReg()
{
    // One video form exists at a time; a repeated command activates the open one instead of asking
    // for files again.
    if (m_videoForm) {
        // Qt ignores a window state equal to the present one, so the active flag is cleared first
        // to make setting it a real change that activates the window.
        m_videoForm->setWindowState(m_videoForm->windowState() & ~Qt::WindowActive);
        m_videoForm->setWindowState(m_videoForm->windowState() | Qt::WindowActive);
        return;
    }
    const QStringList chosen = QFileDialog::getOpenFileNames(m_window, text("Load data"), QString(),
                                                             text("Video") + QStringLiteral("(*.mp4 *.avi *.dav)"));
    if (chosen.isEmpty())
        return;
    const QStringList files = selectVideoFilesOfOneDevice(chosen, nullptr);
    if (files.isEmpty()) {
        showNoCorrectFiles(m_window);
        return;
    }
    auto *converter = new CConverterVideo;
    m_threads->append(converter);
    connect(converter, &CConverterVideo::signalConverterNotification, m_window,
            &COXTManagerMainForm::slotShowPopUpNotification);
    auto *form = new CFormSelectDevice(files.first(), nullptr, Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint,
                                       files);
    m_videoForm = form;
    // The form is modeless: its OK can come while another upload runs. The
    // choice stays on screen until the operator can send it.
    form->setAcceptCheck([this, form] {
        if (!m_session || !m_session->isRunning())
            return true;
        showWarning(form, text("Another upload is running. Press OK again once it has finished."));
        return false;
    });
    connect(form, &QDialog::finished, m_window, &COXTManagerMainForm::slotOpenDialogFinished);
    connect(converter, &CConverterVideo::signalConversionFinished, form, &CFormSelectDevice::slotConversionFinished);
    // The form has no parent: it goes with the window.
    connect(m_window, &QObject::destroyed, form, [form] {
        // The window's destroyed signal comes when its derived parts are already gone, so finished
        // is cut off before the form is deleted and cannot reach a slot there. With the form as
        // context, the connection disappears if the form was deleted earlier, which rules out a
        // second deletion.
        QObject::disconnect(form, &QDialog::finished, nullptr, nullptr);
        delete form;
    });
    // The files are handed over after the converter's signals have been connected, so that no
    // notification or finished conversion is missed.
    converter->addFiles(files);
    form->show();
}

// Returns false for a window other than the open video form, so that the caller can deal with its
// other dialogs. It cleans up after acceptance and cancellation alike.
bool CMainFormUploads::videoFormFinished(QObject *window, int result)
{
    if (!m_videoForm || window != m_videoForm)
        return false;
    if (!m_threads->timer()->isActive())
        m_threads->timer()->start();
    // The form has to be alive and still in m_videoForm during this call, because sendChosenVideo
    // reads the operator's choice from it.
    if (result == QDialog::Accepted)
        m_window->slotLoadVideoReg();
    // Deferred, because this may run inside the form's own finished signal. Clearing the pointer
    // lets loadVideoReg open a new form.
    m_videoForm->deleteLater();
    m_videoForm = nullptr;
    return true;
}

// Uses the answers of the form already closed, so nothing is asked again; the connection is looked
// up anew because it may have dropped while the form stood open.
void CMainFormUploads::sendChosenVideo()
{
    CFormSelectDevice *form = m_videoForm;
    if (!form || busy())
        return;
    CClientConnection *connection = connectedConnection(form->getServerConnectionGuid());
    if (!connection)
        return;
    // The files come from the form, which also receives the converter's signalConversionFinished,
    // and not from the operator's original selection.
    const QStringList files = selectVideoFilesOfOneDevice(form->getFiles(), nullptr);
    if (files.isEmpty()) {
        showNoCorrectFiles(m_window);
        return;
    }
    const QStringList sendable = sendableFiles(m_window, files, EUploadFile::Video);
    if (sendable.isEmpty())
        return;
    CUploadSession *session = beginSession(connection, packetTotal(sendable), QString());
    // The path rule is off here: the camera chosen in the form applies to each file, wherever it
    // lies.
    addVideoJobs(session, sendable, form->getSelectedDeviceGuid(), form->getSerialNumber(), form->getCameraNumber(),
                 false);
    session->start();
}

} // namespace OXTGui
