// The report's page frame (header, footer) and its four tables.
#include "charts/managerprintdialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QTextOption>

namespace OXTGui {

namespace {

// drawPageFooter prints this after the program's name at the left of the footer.
const char kVersion[] = "3.0.153.1";


// estimateTables builds the same font to get the line height for its estimate, so a change of
// family or size must be made in both places or the tables take more or less room than the chart
// gave up.
QFont tableFont()
{
    return QFont(QStringLiteral("Helvetica"), 8);
}

// The width of 2 is in painter coordinates and is not multiplied by unit(), so the rules do not
// grow with the resolution as the distances do.
QPen rulePen()
{
    return QPen(QBrush(Qt::black, Qt::SolidPattern), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

// measureHeader wraps the header text in the same mode. If the two differ, extraHeaderHeight no
// longer matches the height that drawPageHeader really takes.
QTextOption wrapping()
{
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    return option;
}

// Cells first..end-1 of a column; a list shorter than the table gives
// empty cells. Each cell is followed by a line break, but for the last one
// when the rows stop at a page break.
QString columnText(const QStringList &cells, int first, int end, bool breakAfterLast)
{
    QString text;
    for (int i = first; i < end; ++i) {
        // value(i) returns an empty string past the end of the list, so a short column keeps its
        // rows level with the others instead of failing.
        text += cells.value(i);
        if (breakAfterLast || i + 1 < end)
            text += QLatin1Char('\n');
    }
    return text;
}

// Cells with a break after each one, the last included; used to measure or draw a column in one
// piece.
QString linesOf(const QStringList &cells)
{
    return columnText(cells, 0, cells.size(), true);
}

} // namespace

// Where a heading or column stands: x0 + w·widths + g·gaps (+ n, the widest
// work name, in the Works table).
struct SColumnPlace
{
    int widths = 0;
    int gaps = 0;
    bool afterWidest = false;
};

// One table as drawTable takes it. The draw...Table methods fill places, headings and columns with
// positional braces, so the order of the fields here and in SColumnPlace is part of their meaning.
struct CManagerPrintDialog::STable
{
    // Decides when a table that is not on a fresh page moves on because of its title. With
    // tablesAvailable at 3180 and a title ending at exactly 3180, TitleBreakAtOrAbove breaks the
    // page, TitleBreakAbove does not, and TitleAlways never does.
    enum TitleCheck { TitleAlways, TitleBreakAtOrAbove, TitleBreakAbove };
    struct SHeading
    {
        SColumnPlace place;
        QString text;
    };
    struct SColumn
    {
        SColumnPlace place;
        QStringList cells;
    };
    QString title;
    TitleCheck titleCheck = TitleAlways;
    QList<SHeading> headings;
    QList<SColumn> columns;
    // The number of rows to draw, whatever the columns hold: shorter columns are padded and longer
    // ones cut. It is not used when fitRows is false.
    int rows = 0;
    // True lets the rows run on over several pages; false keeps the table in one piece, which also
    // requires at least two columns, because drawTable reads the second one.
    bool fitRows = true;
    QStringList widestOf;
};

// Layout distances are counted in 1/300 inch and multiplied by this: 1 at 300 dpi, 1.5 at 450, 2
// at 600. The divisor is a floating one so that the fraction survives.
double CManagerPrintDialog::unit() const
{
    return resolution / 300.0;
}

int CManagerPrintDialog::tableWidth(QPainter *painter) const
{
    return int(painter->window().width() - 2 * margin * unit());
}

// Saves the painter and leaves it moved to the margins; the restore is in drawPageFooter, so each
// header needs one footer call, or a restore of its own, before the next page. The height goes
// back to the caller, who moves down past it before drawing the body.
void CManagerPrintDialog::drawPageHeader(QPainter *painter, int width, int *headerHeight)
{
    const double u = unit();
    painter->save();
    painter->translate(margin * u, margin * u);
    const QRectF rect =
        painter->boundingRect(QRectF(0, 0, width, painter->window().height()), headerText, wrapping());
    *headerHeight = int(rect.height() + 20 * u);
    // Kept for drawTables, which draws no header itself when the tables stand under the chart but
    // still needs the height to work out the room on later pages.
    lastHeaderHeight = *headerHeight;
    painter->drawText(rect, headerText, wrapping());
    painter->setPen(rulePen());
    const float ruleY = float(*headerHeight - gap * u);
    painter->drawLine(QLineF(0, ruleY, width, ruleY));
}

// Closes what drawPageHeader or drawTables saved. A page of tables gets side rules and footer in
// one call. A page with chart and tables gets two calls: the first, with tableTop 0, draws the
// footer, and the second, with the tables' start, draws just the side rules, so the page number is
// not printed twice.
void CManagerPrintDialog::drawPageFooter(QPainter *painter, QPaintDevice *device, int width, int pageNumber,
                                         bool onChartPage, int tableTop)
{
    const double u = unit();
    const double pageHeight = painter->window().height();
    if (!onChartPage || tableTop != 0) {
        // No pen is chosen here: the side rules take the current one, and both drawPageHeader and
        // drawTableTitle leave the rule pen set.
        painter->drawLine(QLineF(0, 20 * u + tableTop, 0, pageHeight - 250 * u));
        painter->drawLine(QLineF(width, 20 * u + tableTop, width, pageHeight - 250 * u));
    }
    if (!onChartPage || tableTop == 0) {
        // Measured from the current origin, not from the top of the paper. The rule at 150 units
        // comes out 250 units, plus the extra header height, above the window's height, and the
        // text's baseline stands 70 units below the rule.
        painter->translate(0, pageHeight - 400 * u - extraHeaderHeight);
        painter->setPen(rulePen());
        painter->drawLine(QLineF(0, 150 * u, width, 150 * u));
        const QString number = QString::number(pageNumber);
        const double numberWidth = QFontMetricsF(tableFont(), device).horizontalAdvance(number);
        painter->drawText(QPointF(int(width - numberWidth), int(220 * u)), number);
        painter->setPen(QPen(Qt::darkGray));
        painter->setFont(tableFont());
        painter->drawText(QPointF(int(10 * u), int(220 * u)),
                          QCoreApplication::translate("ManagerPrintDialog", "OXT Manager ") + QLatin1Char(' ') + QLatin1String(kVersion));
    }
    painter->restore();
}

// Ends the current page and opens the next, in a fixed order: the footer restores the painter and
// prints the old number, then the page changes, then the new header saves the painter again. The y
// of 0 it leaves tells drawTable that the page is fresh and that the origin must still be moved
// below the header.
void CManagerPrintDialog::breakTablePage(QPainter *painter, QPrinter *target, int *headerHeight, int *y,
                                         int *pageNumber)
{
    const int width = tableWidth(painter);
    // Page 1 under the chart already has its footer.
    if (*pageNumber == 1 && tablesBelowChart)
        drawPageFooter(painter, target, width, 1, true, tablesStart);
    else
        drawPageFooter(painter, target, width, *pageNumber, false, 0);
    target->newPage();
    ++lastPassPages;
    ++*pageNumber;
    // The chart is on the first page alone, so from here on the room is that of a page of tables,
    // measured from below its own header.
    tablesBelowChart = false;
    tablesAvailable = freshPageAvailable;
    drawPageHeader(painter, width, headerHeight);
    *y = 0;
}

// Draws the chosen tables one after another, each starting at the y where the one before ended. A
// tableTop of 0 means they get pages of their own; otherwise it is the height that estimateTables
// found for them under the chart. pageNumber must already be the number of the page they start on.
void CManagerPrintDialog::drawTables(QPainter *painter, QPrinter *target, int tableTop, int *pageNumber,
                                     bool pageOpen)
{
    const double u = unit();
    const int width = tableWidth(painter);
    const bool any = ui->checkBoxTime->isChecked() || ui->checkBoxWorks->isChecked()
                     || ui->checkBoxEvents->isChecked() || ui->checkBoxAnalysis->isChecked();
    int headerHeight = 0;
    int y = 0;
    tablesBelowChart = false;
    tablesStart = 0;
    if (any && tableTop == 0) {
        // Without a chart page (one chart per channel, none chosen) the
        // tables take the first page rather than leaving it blank.
        if (pageOpen) {
            target->newPage();
            ++lastPassPages;
        }
        drawPageHeader(painter, width, &headerHeight);
    } else {
        // Saved here so that the closing footer's restore is balanced.
        painter->save();
        // The origin is 120 units down and y is tableTop less 100, so the tables begin 20 units
        // below tableTop: with one dot per unit and a tableTop of 2000, y is 1900 and stands at
        // 2020 on the page.
        painter->translate(margin * u, 120 * u);
        y = int(tableTop - 100 * u);
        tablesStart = y;
        tablesBelowChart = true;
    }
    // A page of tables of its own starts below its header; its rows end a
    // line less 10 units above the footer's rule. Under the chart, whose
    // tables start at 120 units from the top, they end at the same height.
    const int pageHeaderHeight = headerHeight > 0 ? headerHeight : lastHeaderHeight;
    // With one dot per unit, a window 3500 high and a header of 100, this gives 3500 - 200 - 100 -
    // 20 = 3180.
    freshPageAvailable = int(painter->window().height() - 200 * u - pageHeaderHeight - 20 * u);
    // Both values mark the same height on the paper from different origins: a fresh page counts
    // from margin, gap and header, the chart page from 120 units. The difference is added here,
    // and the header's height cancels out but for rounding.
    tablesAvailable = headerHeight > 0 ? freshPageAvailable
                                       : int(freshPageAvailable + (margin + gap) * u + pageHeaderHeight - 120 * u);
    const int available = tablesAvailable;
    // With no table chosen or a page height that leaves no usable room, nothing more is drawn. The
    // restore matches the save made in either branch above.
    if (!any || available < 1 || available > 30000 * u) {
        painter->restore();
        return;
    }
    if (ui->checkBoxTime->isChecked())
        drawTimeTable(painter, target, headerHeight, &y, pageNumber);
    if (ui->checkBoxWorks->isChecked())
        drawWorksTable(painter, target, headerHeight, &y, pageNumber);
    if (ui->checkBoxEvents->isChecked())
        drawEventsTable(painter, target, headerHeight, &y, pageNumber);
    if (ui->checkBoxAnalysis->isChecked())
        drawAnalysisTable(painter, target, headerHeight, &y, pageNumber);
    // The same choice as in breakTablePage. The page number alone would not do, as tables without
    // a chart page also start on page 1 and need the full footer.
    if (*pageNumber == 1 && tablesBelowChart)
        drawPageFooter(painter, target, width, 1, true, tablesStart);
    else
        drawPageFooter(painter, target, width, *pageNumber, false, 0);
}

void CManagerPrintDialog::drawTimeTable(QPainter *painter, QPrinter *target, int headerHeight, int *y,
                                        int *pageNumber)
{
    STable table;
    table.title = QCoreApplication::translate("ManagerPrintDialog", "Time");
    table.titleCheck = STable::TitleAlways;
    table.headings = {{{0, 0}, QCoreApplication::translate("ManagerPrintDialog", "Start")}, {{2, 3}, QCoreApplication::translate("ManagerPrintDialog", "Finish")}, {{4, 6}, QCoreApplication::translate("ManagerPrintDialog", "Duration")}};
    // Time and date stand one gap apart, and the pairs two gaps. With w 150, g 60 and x0 40 the
    // columns start at 40, 250, 520, 730 and 1000.
    table.columns = {{{0, 0}, data.timeStartTimes},
                     {{1, 1}, data.timeStartDates},
                     {{2, 3}, data.timeFinishTimes},
                     {{3, 4}, data.timeFinishDates},
                     {{4, 6}, data.timeDurations}};
    table.rows = data.timeStartTimes.size();
    drawTable(painter, target, table, headerHeight, y, pageNumber);
}

void CManagerPrintDialog::drawWorksTable(QPainter *painter, QPrinter *target, int headerHeight, int *y,
                                         int *pageNumber)
{
    QStringList starts;
    // An invalid start time becomes an empty string and so an empty cell, which keeps the later
    // rows in line with their dates and names.
    for (const QDateTime &start : qAsConst(data.workStarts))
        starts.append(start.toString(QStringLiteral("hh:mm:ss")));
    STable table;
    table.title = QCoreApplication::translate("ManagerPrintDialog", "Works");
    table.titleCheck = STable::TitleBreakAtOrAbove;
    table.headings = {{{0, 0}, QCoreApplication::translate("ManagerPrintDialog", "Start")}, {{2, 3}, QCoreApplication::translate("ManagerPrintDialog", "Work")}, {{2, 5, true}, QCoreApplication::translate("ManagerPrintDialog", "Duration")}};
    // The durations stand clear of the longest name. With w 150, g 60, x0 40 and a widest name of
    // 400, the names run from 520 to 920 and the durations start at 1040.
    table.columns = {{{0, 0}, starts},
                     {{1, 1}, data.workDates},
                     {{2, 3}, data.workNames},
                     {{2, 5, true}, data.workDurations}};
    table.rows = data.workStarts.size();
    table.widestOf = data.workNames;
    drawTable(painter, target, table, headerHeight, y, pageNumber);
}

void CManagerPrintDialog::drawEventsTable(QPainter *painter, QPrinter *target, int headerHeight, int *y,
                                          int *pageNumber)
{
    STable table;
    table.title = QCoreApplication::translate("ManagerPrintDialog", "Events");
    table.titleCheck = STable::TitleBreakAtOrAbove;
    table.headings = {{{0, 0}, QCoreApplication::translate("ManagerPrintDialog", "Time")}, {{2, 3}, QCoreApplication::translate("ManagerPrintDialog", "Event")}};
    table.columns = {{{0, 0}, data.eventTimes}, {{1, 1}, data.eventDates}, {{2, 3}, data.eventTexts}};
    table.rows = data.eventTimes.size();
    drawTable(painter, target, table, headerHeight, y, pageNumber);
}

void CManagerPrintDialog::drawAnalysisTable(QPainter *painter, QPrinter *target, int headerHeight, int *y,
                                            int *pageNumber)
{
    STable table;
    table.title = QCoreApplication::translate("ManagerPrintDialog", "Analysis");
    table.titleCheck = STable::TitleBreakAbove;
    table.headings = {{{0, 0}, QCoreApplication::translate("ManagerPrintDialog", "Parameter")}, {{2, 3}, QCoreApplication::translate("ManagerPrintDialog", "Value")}};
    table.columns = {
        {{0, 0}, {QCoreApplication::translate("ManagerPrintDialog", "Total time"), QCoreApplication::translate("ManagerPrintDialog", "Productive time"), QCoreApplication::translate("ManagerPrintDialog", "Unproductive time")}},
        {{2, 3}, data.analysisValues}};
    // Three fixed labels against their values are not worth splitting, so the table is measured
    // whole before it is begun; rows stays 0.
    table.fitRows = false;
    drawTable(painter, target, table, headerHeight, y, pageNumber);
}

// A table printed in one piece (the analysis) goes to the next page
// unless its title, headings and rows all end above the footer.
bool CManagerPrintDialog::wholeTableFits(QPainter *painter, const STable &table, int y) const
{
    const double u = unit();
    const int width = tableWidth(painter);
    const double pageHeight = painter->window().height();
    // boundingRect measures with the painter's current font, so each part is measured in the font
    // it will be drawn in, and the caller's font is put back at the end.
    const QFont before = painter->font();
    painter->setFont(tableFont());
    // Adds up the same steps as drawTable: title, margin, heading line, rows. A change of spacing
    // there has to be made here too, or the table could run into the footer.
    double height = painter->boundingRect(QRectF(0, 0, width, pageHeight), table.title, QTextOption()).height()
                    + margin * u;
    QFont underlined = tableFont();
    underlined.setUnderline(true);
    painter->setFont(underlined);
    height += painter->boundingRect(QRectF(0, 0, width, pageHeight), QStringLiteral("99.99.9999"), QTextOption())
                  .height();
    painter->setFont(tableFont());
    double rows = 0;
    // The tallest column counts, since labels and values may differ in their number of lines.
    for (const STable::SColumn &column : table.columns)
        rows = qMax(rows,
                    painter->boundingRect(QRectF(0, 0, width, pageHeight), linesOf(column.cells), QTextOption()).height());
    painter->setFont(before);
    return y + height + rows <= tablesAvailable;
}

bool CManagerPrintDialog::titleFits(const STable &table, double titleBottom) const
{
    return table.titleCheck == STable::TitleAlways
           || (table.titleCheck == STable::TitleBreakAtOrAbove ? titleBottom < tablesAvailable
                                                               : titleBottom <= tablesAvailable);
}

// The width of the table's widest text, 0 when it names none.
int CManagerPrintDialog::widestWidth(QPainter *painter, const STable &table, int width) const
{
    const double pageHeight = painter->window().height();
    return table.widestOf.isEmpty() ? 0
                                    : int(painter->boundingRect(QRectF(0, 0, width, pageHeight),
                                                                linesOf(table.widestOf), QTextOption())
                                              .width());
}

// The title at y between two rules at its middle height.
void CManagerPrintDialog::drawTableTitle(QPainter *painter, const QRectF &title, const QString &text, int y,
                                         int width) const
{
    const double u = unit();
    const double mid = y + title.height() / 2;
    painter->setPen(rulePen());
    painter->drawLine(QLineF(0, mid, ruleLength * u, mid));
    painter->drawText(title, text, QTextOption());
    // The title starts at 40 units, while this rule starts at the title's width plus the margin,
    // so the space between them depends on the margin.
    painter->drawLine(QLineF(title.width() + margin * u, mid, width, mid));
}

// The end of the rows from first on that fit below y, measured on the
// reference column.
int CManagerPrintDialog::rowsEndBelow(QPainter *painter, const STable &table, int first, double x0, int y,
                                      int width) const
{
    const double pageHeight = painter->window().height();
    int end = first;
    QString text;
    // The whole text is measured again with each row added, rather than a line height multiplied,
    // so that cells of several lines count in full. With y 200, rows of 30 and 300 available, the
    // ends are 230, 260, 290 and 320, so three rows fit. If none does, first is returned.
    for (int i = first; i < table.rows; ++i) {
        const QString candidate = text + table.columns.at(0).cells.value(i) + QLatin1Char('\n');
        const QRectF measured = painter->boundingRect(QRectF(x0, y, width, pageHeight), candidate, QTextOption());
        if (y + measured.height() > tablesAvailable)
            break;
        text = candidate;
        end = i + 1;
    }
    return end;
}

// On return y is just below the table, ready for the next one, and pageNumber has grown by the
// pages broken.
void CManagerPrintDialog::drawTable(QPainter *painter, QPrinter *target, const STable &table, int headerHeight,
                                    int *y, int *pageNumber)
{
    const double u = unit();
    const int width = tableWidth(painter);
    const QFont plain = tableFont();
    QFont underlined = plain;
    underlined.setUnderline(true);
    int first = 0;
    // One pass for each page. After a break the title and headings are drawn again above the
    // remaining rows, and first remembers where those begin.
    for (;;) {
        const bool fresh = *y == 0;
        // Moves the origin below the header once for each page, since y is above 0 as soon as a
        // title has been drawn.
        if (fresh)
            painter->translate(0, gap * u + headerHeight);
        const double pageHeight = painter->window().height();
        painter->setFont(plain);

        // Title. A fresh page takes it whatever its height, so that the
        // page breaking ends.
        const QRectF title = painter->boundingRect(QRectF(40 * u, *y, width, pageHeight), table.title, QTextOption());
        const double titleBottom = *y + title.height();
        // Nothing of the table is on the page yet, so the break leaves no part of it behind; the
        // next pass finds y at 0 and skips this test.
        if (!fresh && (!titleFits(table, titleBottom) || (!table.fitRows && !wholeTableFits(painter, table, *y)))) {
            breakTablePage(painter, target, &headerHeight, y, pageNumber);
            continue;
        }
        drawTableTitle(painter, title, table.title, *y, width);
        *y = int(*y + title.height() + margin * u);

        // Headings, with their baseline at y.
        painter->setFont(underlined);
        // This sample gives all columns a common width w, whatever their cells hold, and its
        // height is the step from the headings to the rows.
        const QRectF probe =
            painter->boundingRect(QRectF(0, *y, width, pageHeight), QStringLiteral("99.99.9999"), QTextOption());
        const int w = int(probe.width());
        const int g = int(60 * u);
        const int n = widestWidth(painter, table, width);
        const double x0 = 40 * u;
        auto xOf = [=](const SColumnPlace &place) {
            return x0 + place.widths * w + place.gaps * g + (place.afterWidest ? n : 0);
        };
        for (const STable::SHeading &heading : table.headings)
            painter->drawText(QPointF(xOf(heading.place), *y), heading.text);
        *y = int(*y + probe.height());
        painter->setFont(plain);

        auto drawColumns = [&](int from, int end, bool breakAfterLast) {
            QRectF last;
            for (const STable::SColumn &column : table.columns) {
                const QString text = columnText(column.cells, from, end, breakAfterLast);
                last = painter->boundingRect(QRectF(xOf(column.place), *y, width, pageHeight), text, QTextOption());
                painter->drawText(last, text, QTextOption());
            }
            // The rectangle of the last column drawn; after the final rows y moves down by its
            // height.
            return last;
        };

        if (!table.fitRows) {
            // Measured for the case of an empty list of values: y then moves by the labels'
            // height, so that the next table does not land on them.
            const QRectF labels = painter->boundingRect(QRectF(xOf(table.columns.at(0).place), *y, width, pageHeight),
                                                        linesOf(table.columns.at(0).cells), QTextOption());
            QRectF block;
            for (const STable::SColumn &column : table.columns) {
                const QString text = linesOf(column.cells);
                block = painter->boundingRect(QRectF(xOf(column.place), *y, width, pageHeight), text, QTextOption());
                painter->drawText(block, text, QTextOption());
            }
            *y = int(*y + (table.columns.at(1).cells.isEmpty() ? labels.height() : block.height()));
            return;
        }

        int end = rowsEndBelow(painter, table, first, x0, *y, width);
        // A fresh page takes at least one row, however high it is.
        if (end == first && fresh && first < table.rows)
            end = first + 1;
        // The last rows, or none at all: an empty table still shows its title and headings. Each
        // row ends in a break here, just as rowsEndBelow measured it.
        if (end >= table.rows) {
            const QRectF last = drawColumns(first, table.rows, true);
            *y = int(*y + last.height());
            return;
        }
        drawColumns(first, end, false);
        first = end;
        *y = 0;
        breakTablePage(painter, target, &headerHeight, y, pageNumber);
    }
}

} // namespace OXTGui
