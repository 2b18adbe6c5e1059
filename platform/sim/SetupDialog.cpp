/*
 * Builds and runs a modal settings dialog from a list of fields, with one spin box per field in a
 * form followed by OK and Cancel. When dialogs are scripted, the request is only recorded and
 * nothing is shown. Otherwise, on OK, each field's apply receives its own box's value in field
 * order, and fields without an apply are skipped.
 */
#include "platform/sim/SetupDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>

#include "platform/vb/Dialogs.h"

namespace sim {

void ShowSetupDialog(const std::string& title, const std::vector<SetupField>& fields) {
    const QString caption = QString::fromStdString(title);
    vb::DialogScript::Record({"SetupDialog", {}, caption, 0});
    if (vb::DialogScript::IsScripted()) return;

    QDialog dialog;
    dialog.setWindowTitle(caption);
    auto* form = new QFormLayout(&dialog);
    std::vector<QDoubleSpinBox*> boxes;
    for (const SetupField& f : fields) {
        auto* box = new QDoubleSpinBox(&dialog);
        box->setDecimals(f.decimals);
        box->setRange(f.minimum, f.maximum);
        box->setValue(f.value);
        form->addRow(QString::fromStdString(f.label), box);
        boxes.push_back(box);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Cancel, or closing the window, returns before any apply runs, so no setting changes.
    if (dialog.exec() != QDialog::Accepted) return;
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].apply) fields[i].apply(boxes[i]->value());
}

}  // namespace sim
