#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

namespace OXTGui {

// The button row of the device dialogs: a spacer, then OK (accept) and
// Cancel (reject), their texts translated in the form's context.
struct SDialogButtons
{
    QHBoxLayout *layout = nullptr;
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;
};

inline SDialogButtons dialogButtons(QDialog *dialog, const char *context, const char *layoutName, const char *okName)
{
    SDialogButtons buttons;
    buttons.layout = new QHBoxLayout;
    buttons.layout->setObjectName(QLatin1String(layoutName));
    buttons.layout->addStretch();
    buttons.ok = new QPushButton(QCoreApplication::translate(context, "OK"), dialog);
    buttons.ok->setObjectName(QLatin1String(okName));
    buttons.cancel = new QPushButton(QCoreApplication::translate(context, "Cancel"), dialog);
    buttons.cancel->setObjectName(QStringLiteral("pushButtonCancel"));
    buttons.layout->addWidget(buttons.ok);
    buttons.layout->addWidget(buttons.cancel);
    QObject::connect(buttons.ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(buttons.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return buttons;
}

} // namespace OXTGui
