// One paint pass of the archive report: 8 channels of a two-hour chart at
// one sample a second, one chart page per channel, and an Events table of
// 1 000 rows, at 300 dpi (and at 500 dpi for comparison). Each pass exports
// the chart once per channel as SVG through the multi-axis renderer,
// rasterises it on its page and lays out the table pages; the preview
// repeats it on every repaint. Timed into the preview and into a PDF file.
#include "benchmemory.h"
#include "benchoffscreen.h"
#include "charts/channelcurvedata.h"
#include "charts/channelschart.h"
#include "charts/managerprintdialog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPrintPreviewWidget>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <ctime>

using namespace OXTGui;

namespace {

// buildChart() takes one name per channel from a list of eight, so a larger count needs more names
// there.
const int kChannels = 8;
const int kEvents = 1000;
const int kPasses = 3;

// Builds and shows the chart that both resolutions print. Each channel is filled completely before
// it is handed to the chart; the caller owns the returned widget.
CChannelsChart *buildChart()
{
    auto *chart = new CChannelsChart(0, 2);
    const QDateTime from(QDate(2026, 3, 10), QTime(10, 0));
    chart->setTimeInterval(from, from.addSecs(7200));
    const QStringList names{"Weight", "Pressure", "Torque", "Speed", "Depth", "Flow", "Density", "Temperature"};
    for (int k = 0; k < kChannels; ++k) {
        auto *data = new SChannelCurveData;
        data->name = names.at(k);
        data->symbol = names.at(k).left(1);
        data->unit = "u";
        // Hues are 45 degrees apart, from 0 to 315; a ninth channel would reach 360, outside the
        // range QColor accepts.
        data->color = QColor::fromHsv(k * 45, 220, 200);
        data->visible = true;
        data->dataLoaded = true;
        // Both ends are included, giving 7201 points a channel. Values swing between 20 and 80,
        // and the divisor grows from 300 to 580, so the curves drift apart instead of overlapping.
        for (int i = 0; i <= 7200; ++i)
            data->appendPoint(double(from.addSecs(i).toMSecsSinceEpoch()), 50 + 30 * std::sin(i / (300.0 + 40 * k)),
                              false, false);
        chart->addChannel(data, {true});
    }
    chart->resize(1200, 700);
    chart->show();
    return chart;
}

// The three event lists are parallel: one index is one table row. Events come every 7 s, the last
// at 11:56:33, which keeps them within the chart's two hours.
SPrintReportData reportData()
{
    SPrintReportData data;
    data.brigade = "Crew 4";
    data.field = "North";
    data.cluster = "12";
    data.well = "1203";
    data.dateText = "10.03.2026";
    for (int i = 0; i < kEvents; ++i) {
        data.eventTimes.append(QTime(10, 0).addSecs(7 * i).toString("hh:mm:ss"));
        data.eventDates.append("10.03.2026");
        data.eventTexts.append(QString("Alarm threshold of channel %1 exceeded").arg(i % kChannels + 1));
    }
    return data;
}

// The QSettings object writes its values out when it is destroyed, so the file is complete once
// this returns and the dialog can be made after it.
void storeSettings(int resolution)
{
    const QString path = CManagerPrintDialog::settingsPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue("ImageResolution/ValueResolution", resolution);
    settings.setValue("Tables/TableEvents", true);
    settings.setValue("ExtraOptions/DifferentChannels", true);
    settings.setValue("ExtraOptions/ValueTransparentAxis", false);
}

// Processor time of the process, where the platform's clock() counts that; with several threads
// busy it can exceed the wall time.
double cpuMs()
{
    return 1000.0 * double(std::clock()) / CLOCKS_PER_SEC;
}

} // namespace

int main(int argc, char **argv)
{
    // Comes before QApplication, which chooses its platform plugin as it is constructed.
    OXTBench::drawOffscreenUnlessAsked();
    QApplication app(argc, argv);
    QTemporaryDir settings;
    qputenv("APPDATA", settings.path().toUtf8());
    // Declared after the application and the temporary folder, so the chart is destroyed before
    // either of them.
    QScopedPointer<CChannelsChart> chart(buildChart());
    std::printf("report pass: %d channels, one chart page each, %d event rows, painted axes\n", kChannels, kEvents);
    for (int resolution : {300, 500}) {
        storeSettings(resolution);
        // A new dialog for each resolution, made after its settings are stored; the chart stays
        // owned by main.
        CManagerPrintDialog dialog(nullptr, chart.data(), reportData());
        QElapsedTimer wall;
        double cpu = cpuMs();
        wall.start();
        for (int i = 0; i < kPasses; ++i)
            dialog.previewWidget()->updatePreview();
        // A mean over the passes, not the best one: 3100 ms for three passes gives 1033.3.
        const double previewWall = double(wall.elapsed()) / kPasses;
        const double previewCpu = (cpuMs() - cpu) / kPasses;
        // Read before the PDF passes, so it is the preview's page count.
        const int pages = dialog.lastPassPageCount();

        const QString file = settings.filePath("report.pdf");
        cpu = cpuMs();
        wall.restart();
        // Every pass saves to the same path, and the size printed is that of the file after the
        // last one.
        for (int i = 0; i < kPasses; ++i)
            dialog.saveToPdf(file);
        const double pdfWall = double(wall.elapsed()) / kPasses;
        const double pdfCpu = (cpuMs() - cpu) / kPasses;
        std::printf("%d dpi, %d pages: preview %8.1f ms per pass (%.1f ms processor time), "
                    "PDF %8.1f ms per pass (%.1f ms processor time, %.1f MB file)\n",
                    resolution, pages, previewWall, previewCpu, pdfWall, pdfCpu,
                    QFileInfo(file).size() / 1048576.0);
    }
    OXTBench::printPeakResident();
    return 0;
}
