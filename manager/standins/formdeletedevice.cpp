/*
 * Asks for confirmation before devices are deleted and lets the user choose whether the archive
 * goes too. The dialog deletes nothing itself: the caller acts on its result and on
 * isDeleteArchive().
 */
#include "standins/formdeletedevice.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace OXTGui {

CFormDeleteDevice::CFormDeleteDevice(bool deleteArchive, QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setObjectName(QStringLiteral("FormDeleteDevice"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QObject::tr("Do you really want to delete device(s)?", "FormDeleteDevice"), this));
    m_deleteArchive = new QCheckBox(QObject::tr("Delete archive", "FormDeleteDevice"), this);
    // The caller decides the preset, so the box may open already ticked.
    m_deleteArchive->setChecked(deleteArchive);
    layout->addWidget(m_deleteArchive);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

bool CFormDeleteDevice::isDeleteArchive() const
{
    // Cancelling does not reset the box, so this answer counts only when the dialog was accepted.
    return m_deleteArchive->isChecked();
}

} // namespace OXTGui
