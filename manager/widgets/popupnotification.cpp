#include "popupnotification.h"

#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "boundedtext.h"

namespace OXTGui {

namespace {

const QChar kEllipsis(0x2026);
// The label's own margins left and right, as its style sheet gives them.
constexpr int kLabelSideMargin = 10;
// Where no screen tells: a small one.
const QRect kFallbackScreen(0, 0, 1024, 768);

// The visual lines of one line of a note, wrapped at `width`, added to
// `shown` while it holds fewer than `lines`; true when some were left out.
bool appendWrapped(const QString &line, const QFont &font, int width, int lines, QStringList &shown)
{
    if (line.isEmpty()) {
        if (shown.size() >= lines)
            return true;
        shown.append(QString());
        return false;
    }
    QTextLayout layout(line, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    bool left = false;
    layout.beginLayout();
    for (QTextLine visual = layout.createLine(); visual.isValid(); visual = layout.createLine()) {
        if (shown.size() >= lines) {
            left = true;
            break;
        }
        visual.setLineWidth(width);
        QString text = line.mid(visual.textStart(), visual.textLength());
        while (!text.isEmpty() && text.at(text.size() - 1).isSpace())
            text.chop(1);
        shown.append(text);
    }
    layout.endLayout();
    return left;
}

} // namespace

CPopUpNotification::CPopUpNotification(QWidget *parent)
    : QWidget(parent)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);

    m_animation.setTargetObject(this);
    m_animation.setPropertyName("popupOpacity");
    connect(&m_animation, &QAbstractAnimation::finished, this, &CPopUpNotification::slotHide);

    m_label.setAlignment(Qt::AlignCenter);
    m_label.setStyleSheet(QStringLiteral("QLabel { font-size: ") + QStringLiteral("14px") + QStringLiteral("; color : ")
                          + QStringLiteral("black")
                          + QStringLiteral("; margin-top: 6px;margin-bottom: 6px;margin-left: 10px;margin-right: "
                                           "10px; }"));
    // Texts come from services: never let them be read as markup.
    m_label.setTextFormat(Qt::PlainText);
    m_layout.addWidget(&m_label, 0, 0);
    // Our own words only, never a service's text: it may be a link.
    m_wholeTextLink.setTextFormat(Qt::RichText);
    m_wholeTextLink.setText(QStringLiteral("<a href=\"#whole\">%1</a>").arg(tr("Show the whole text").toHtmlEscaped()));
    m_wholeTextLink.setAlignment(Qt::AlignRight);
    m_wholeTextLink.setStyleSheet(QStringLiteral("QLabel { font-size: 12px; margin-bottom: 6px; margin-right: 10px; }"));
    m_wholeTextLink.hide();
    connect(&m_wholeTextLink, &QLabel::linkActivated, this, &CPopUpNotification::slotShowWholeText);
    // As wide as its words: a press beside them fades the pop-up out, as a
    // press anywhere else on it does.
    m_layout.addWidget(&m_wholeTextLink, 1, 0, Qt::AlignRight);
    setLayout(&m_layout);

    m_hideTimer = new QTimer;
    connect(m_hideTimer, &QTimer::timeout, this, &CPopUpNotification::slotHideAnimation);
}

CPopUpNotification::~CPopUpNotification()
{
    // The labels and the layout are members and leave the widget on their own.
    delete m_hideTimer;
}

void CPopUpNotification::setPopupText(const QString &text)
{
    m_notes = QStringList{text};
    showNotes();
}

void CPopUpNotification::addNote(const QString &text)
{
    const bool fadingOut =
        m_animation.state() == QAbstractAnimation::Running && m_animation.endValue().toFloat() == 0.0f;
    QStringList notes = isVisible() && !fadingOut ? m_notes : QStringList();
    notes.append(text);
    while (notes.size() > kMostNotes)
        notes.removeFirst();
    m_notes = notes;
    showNotes();
    showPopup();
}

QString CPopUpNotification::shownNote(const QString &note, const QFont &font, int width, int lines, bool *cut)
{
    // Line breaks and blanks at the end of a note show nothing: a note that
    // ends in them is whole without them.
    int size = note.size();
    while (size > 0 && note.at(size - 1).isSpace())
        --size;
    QStringList shown;
    bool left = false;
    for (int from = 0; !left;) {
        int end = note.indexOf(QLatin1Char('\n'), from);
        if (end < 0 || end > size)
            end = size;
        // Only what a few lines can show is laid out, however long the line.
        const int length = end - from;
        const QString line = elidedText(note.mid(from, qMin(length, kMaxShownTextLength + 1)));
        left = appendWrapped(line, font, width, lines, shown) || (length > kMaxShownTextLength);
        if (end >= size)
            break;
        from = end + 1;
        left = left || shown.size() >= lines;
    }
    if (left && !shown.isEmpty()) {
        const QFontMetrics metrics(font);
        QString last = metrics.elidedText(shown.last(), Qt::ElideRight, width - metrics.horizontalAdvance(kEllipsis));
        if (!last.endsWith(kEllipsis))
            last += kEllipsis;
        shown.last() = last;
    }
    if (cut)
        *cut = left;
    return shown.join(QLatin1Char('\n'));
}

QRect CPopUpNotification::availableGeometry() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : kFallbackScreen;
}

// Each note in its few lines, and the pop-up never larger than the screen
// leaves room for beside its corner margins.
void CPopUpNotification::showNotes()
{
    m_label.ensurePolished();
    const QSize room = (availableGeometry().size() - QSize(2 * cornerMargin, 2 * cornerMargin)).expandedTo(QSize(1, 1));
    const QMargins margins = m_layout.contentsMargins();
    const int width = qBound(1, room.width() - margins.left() - margins.right() - 2 * kLabelSideMargin, kTextWidth);
    QStringList shown;
    bool anyCut = false;
    for (const QString &note : qAsConst(m_notes)) {
        bool cut = false;
        shown.append(shownNote(note, m_label.font(), width, kNoteLines, &cut));
        anyCut = anyCut || cut;
    }
    m_label.setText(shown.join(QStringLiteral("\n\n")));
    m_wholeTextLink.setVisible(anyCut);
    setMaximumSize(room);
    adjustSize();
}

void CPopUpNotification::slotShowWholeText()
{
    if (!m_wholeTextWindow) {
        auto *window = new QDialog(this);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(tr("Notes"));
        auto *text = new QPlainTextEdit(window);
        text->setReadOnly(true);
        // Wrapped at words only: a line of a megabyte without a space would
        // be broken anywhere at a cost of tens of seconds; kept whole, it
        // scrolls.
        text->setWordWrapMode(QTextOption::WordWrap);
        auto *layout = new QVBoxLayout(window);
        layout->addWidget(text);
        const QRect available = availableGeometry();
        window->resize(QSize(640, 400).boundedTo(available.size()));
        m_wholeTextWindow = window;
    }
    if (auto *text = m_wholeTextWindow->findChild<QPlainTextEdit *>())
        text->setPlainText(wholeText());
    m_wholeTextWindow->show();
    m_wholeTextWindow->raise();
    m_wholeTextWindow->activateWindow();
}

QPoint CPopUpNotification::cornerPosition(const QRect &available, const QSize &size)
{
    return QPoint(available.x() + available.width() - size.width() - cornerMargin,
                  available.y() + available.height() - size.height() - cornerMargin);
}

void CPopUpNotification::showPopup()
{
    setWindowOpacity(0.0);
    m_animation.stop();
    m_animation.setDuration(fadeInDuration);
    m_animation.setStartValue(0.0f);
    m_animation.setEndValue(1.0f);
    setGeometry(QRect(cornerPosition(availableGeometry(), size()), size()));
    show();
    m_animation.start();
    m_hideTimer->start(showDuration);
}

void CPopUpNotification::slotHideAnimation()
{
    m_hideTimer->stop();
    m_animation.stop();
    m_animation.setDuration(fadeOutDuration);
    m_animation.setStartValue(1.0f);
    m_animation.setEndValue(0.0f);
    m_animation.start();
}

void CPopUpNotification::slotHide()
{
    if (m_popupOpacity == 0.0f)
        hide();
}

void CPopUpNotification::setPopupOpacity(float opacity)
{
    m_popupOpacity = opacity;
    setWindowOpacity(opacity);
}

// A press on the link opens the whole text and leaves the pop-up up.
void CPopUpNotification::mousePressEvent(QMouseEvent *event)
{
    if (m_wholeTextLink.isVisible() && m_wholeTextLink.geometry().contains(event->pos()))
        return;
    slotHideAnimation();
}

void CPopUpNotification::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(220, 220, 220, 180));
    painter.drawRoundedRect(rect().adjusted(5, 5, -5, -5), 10, 10, Qt::AbsoluteSize);
}

} // namespace OXTGui
