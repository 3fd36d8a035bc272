// The administration windows the main window opens: the connections window
// and the users window.

#include "mainform.h"

#include "admin/formconnections.h"
#include "admin/formusers.h"

namespace OXTGui {

namespace {

constexpr Qt::WindowFlags kCloseButtonOnly = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                             | Qt::WindowCloseButtonHint;

} // namespace

void COXTManagerMainForm::slotAtcionConfigurateConnections(bool checked)
{
    Q_UNUSED(checked)
    CFormConnections form(m_connectionsDock->model(), this, kCloseButtonOnly);
    form.exec();
}

void COXTManagerMainForm::slotActionUsers()
{
    CFormUsers form(this, kCloseButtonOnly);
    form.exec();
}

} // namespace OXTGui
