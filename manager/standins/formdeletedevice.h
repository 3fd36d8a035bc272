#pragma once

#include <QDialog>

class QCheckBox;

namespace OXTGui {

// The least of the device-configuration forms that deleting a device needs:
// the question "Do you really want to delete device(s)?" with the "Delete
// archive" check box. The device-configuration forms replace it.
class CFormDeleteDevice : public QDialog
{
    Q_OBJECT

public:
    CFormDeleteDevice(bool deleteArchive, QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    bool isDeleteArchive() const;
    QCheckBox *deleteArchiveBox() const { return m_deleteArchive; }

private:
    QCheckBox *m_deleteArchive = nullptr;
};

} // namespace OXTGui
