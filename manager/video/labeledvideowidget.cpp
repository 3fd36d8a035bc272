/*
 * Stacks a video surface and a centred rich-text label over the same full rectangle. setCaption
 * only replaces the text and setCaptionVisible only shows or hides the label, so a caller that
 * wants a message on screen needs both. A double click is passed on as a signal, and the owner
 * decides what it means.
 */
#include "labeledvideowidget.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVideoWidget>

namespace OXTGui {

namespace {

const char kCaptionColour[] = "#e6e6e6";

QString wrappedCaption(const QString &caption)
{
    return QStringLiteral("<span style='color:") + QLatin1String(kCaptionColour) + QStringLiteral(";'>") + caption
        + QStringLiteral("</span>");
}

} // namespace

// The label is created after the video, so as the later sibling it is stacked above it.
CLabeledVideoWidget::CLabeledVideoWidget(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
    , m_video(new QVideoWidget(this))
    , m_caption(new QLabel(this))
{
    QPalette videoPalette = m_video->palette();
    videoPalette.setColor(QPalette::Window, Qt::black);
    m_video->setPalette(videoPalette);
    m_video->setAttribute(Qt::WA_OpaquePaintEvent);

    m_caption->hide();
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setTextFormat(Qt::RichText);
    QPalette captionPalette = m_caption->palette();
    captionPalette.setColor(QPalette::WindowText, Qt::white);
    m_caption->setPalette(captionPalette);
    QFont font = m_caption->font();
    font.setPointSize(12);
    m_caption->setFont(font);
    m_caption->setText(wrappedCaption(m_captionText));

    m_video->setGeometry(0, 0, width(), height());
    m_caption->setGeometry(0, 0, width(), height());
}

CLabeledVideoWidget::~CLabeledVideoWidget()
{
    delete m_caption;
    delete m_video;
}

void CLabeledVideoWidget::setCaption(const QString &caption)
{
    // The plain text is kept, so caption() returns it without markup or escaping.
    m_captionText = caption;
    // Error texts of the decoder are shown as they are, never as markup.
    m_caption->setText(wrappedCaption(caption.toHtmlEscaped()));
}

void CLabeledVideoWidget::setCaptionVisible(bool visible)
{
    m_caption->setVisible(visible);
}

void CLabeledVideoWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    QWidget::mouseDoubleClickEvent(event);
    emit signalDoubleClick();
}

void CLabeledVideoWidget::resizeEvent(QResizeEvent *event)
{
    // Neither child is in a layout, so both are fitted by hand here.
    m_video->setGeometry(0, 0, width(), height());
    m_caption->setGeometry(0, 0, width(), height());
    QWidget::resizeEvent(event);
}

} // namespace OXTGui
