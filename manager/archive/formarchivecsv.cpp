// The archive window's CSV export of a chart: the file asked for and written.
#include "formarchive.h"

#include <QFileDialog>
#include <QLabel>
#include <QStandardPaths>

#include "archive/formarchiveui.h"
#include "charts/channelcurvedata.h"
#include "model/logger.h"
#include "platform/savefile.h"
#include "widgets/desktopopen.h"

namespace OXTGui {

namespace {

// A header text made fit for a file name: no folder separators, drive
// colons, angle brackets or control characters.
QString fileNamePart(const QString &text)
{
    QString part;
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || QStringLiteral("/\\:<>").contains(c))
            continue;
        part.append(c);
    }
    return part;
}

} // namespace

void CFormArchive::slotClickedExcel()
{
    const int index = chartIndexOfSender();
    if (index < 0 || index >= chartGrid.cells().size() || !chartGrid.cells().at(index))
        return;

    QString suggested = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/')
                        + QObject::tr("Archive", "FormArchive") + QLatin1Char(' ') + fileNamePart(ui->labelBrigade->text())
                        + QLatin1Char(' ') + fileNamePart(ui->labelDate->text()) + QStringLiteral(".csv");
    suggested.remove(QLatin1Char('<'));
    suggested.remove(QLatin1Char('>'));
    chartGrid.holdCellForDialog(index);
    const QString path = QFileDialog::getSaveFileName(this, QObject::tr("Saving", "FormArchive"), suggested, QStringLiteral("(*.csv)"));
    chartGrid.releaseCellOfDialog();
    // The curves are read after the dialog: an answer may have rebuilt the
    // grid meanwhile, and then the cell shows the new data.
    CChannelsChart *chart = chartGrid.charts().value(index, nullptr);
    if (path.isEmpty() || !chart)
        return;
    const QList<SChannelCurveData *> curves = chart->visibleCurvesData();

    // Line ends of the Windows text files spreadsheets expect.
    const QByteArray bytes = exporter.chartCsvText(curves).replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toUtf8();
    QString error;
    if (!OXTPlatform::writeFileAtomically(path, bytes, &error)) {
        OXTCore::CLogger::instance()->writeLog(
            QStringLiteral("CFormArchive::slotClickedExcel() ") + path + QStringLiteral(": ") + error,
            OXTCore::CLogger::Main);
        exporter.showWriteErrorMessage(error);
        return;
    }
    if (!openInDesktopProgram(path, QStringLiteral("text/csv")))
        tellSavedFileNotOpened(this, QObject::tr("Saving", "FormArchive"), path);
}

} // namespace OXTGui
