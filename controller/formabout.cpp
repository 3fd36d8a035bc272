/*
 * Builds a small dialog of fixed size from a name, a wrapped description and a Close button. All
 * of it happens in the constructor, where the texts go in before the height is measured and
 * frozen.
 */
#include "formabout.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace OXTServerController {

CFormAbout::CFormAbout(const QString &name, const QString &description, QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setObjectName(QStringLiteral("DialogAbout"));
    setWindowTitle(QCoreApplication::translate("DialogAbout", "About"));
    resize(400, 84);
    // The width is pinned to 400 while the height stays open, so a longer description adds lines
    // instead of widening the window.
    setMinimumSize(400, 0);
    setMaximumWidth(400);
    auto *layout = new QVBoxLayout(this);
    m_labelName = new QLabel(this);
    m_labelName->setObjectName(QStringLiteral("labelName"));
    QFont font = m_labelName->font();
    font.setPointSize(10);
    font.setBold(true);
    font.setWeight(75);
    m_labelName->setFont(font);
    layout->addWidget(m_labelName);
    m_labelDescription = new QLabel(this);
    m_labelDescription->setObjectName(QStringLiteral("labelDescription"));
    m_labelDescription->setWordWrap(true);
    layout->addWidget(m_labelDescription);
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *close = new QPushButton(QCoreApplication::translate("DialogAbout", "Close"), this);
    close->setObjectName(QStringLiteral("pushButtonClose"));
    row->addWidget(close);
    layout->addLayout(row);
    connect(close, &QPushButton::clicked, this, &CFormAbout::accept);

    m_labelName->setText(name);
    m_labelDescription->setText(description);
    // Has to follow the texts: the height they need is taken here, then set as both minimum and
    // maximum.
    adjustSize();
    setMinimumHeight(height());
    setMaximumHeight(height());
}

} // namespace OXTServerController
