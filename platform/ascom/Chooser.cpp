/*
 * Choose reads the device type's registered drivers from the profile and sorts them by
 * description. It records the dialog, then gets an answer either from the dialog script or from a
 * modal combo-box window. The answer is compared without case against the listed identifiers, and
 * the listed spelling is returned. An unmatched answer, a cancel or no selection gives an empty
 * string.
 */
#include "platform/ascom/Chooser.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/ascom/Profile.h"
#include "platform/vb/Dialogs.h"

namespace ascom {
namespace {
using DriverList = std::vector<std::pair<std::string, std::string>>;

// Case is ignored, so "Abc.Focuser" matches "ABC.FOCUSER", which keeps this match in line with the
// MatchFixedString search below.
bool SameId(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// The window: the registered drivers by description, the current one selected.
QString AskUser(const QString& title, const std::string& deviceType, const DriverList& drivers,
                const std::string& current) {
    QDialog dialog;
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(
        QString::fromStdString("Select the " + deviceType + " driver to use:"), &dialog));
    auto* list = new QComboBox(&dialog);
    for (const auto& [id, description] : drivers) {
        list->addItem(QString::fromStdString(description), QString::fromStdString(id));
        // When several entries match, the last one stays selected.
        if (SameId(id, current)) list->setCurrentIndex(list->count() - 1);
    }
    // A current identifier that is not listed, or is empty, leaves no entry selected, and the OK
    // button starts disabled.
    if (list->findData(QString::fromStdString(current), Qt::UserRole, Qt::MatchFixedString) < 0)
        list->setCurrentIndex(-1);
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    // OK is enabled only while an entry is selected, so an accepted dialog normally carries an
    // identifier.
    ok->setEnabled(list->currentIndex() >= 0);
    QObject::connect(list, &QComboBox::currentIndexChanged, ok,
                     [ok](int index) { ok->setEnabled(index >= 0); });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Cancel, closing the window or having no selection all give an empty string.
    if (dialog.exec() != QDialog::Accepted || list->currentIndex() < 0) return {};
    return list->currentData().toString();
}
}  // namespace

std::string Chooser::Choose(const std::string& current) {
    Profile profile;
    profile.SetDeviceType(deviceType_);
    DriverList drivers = profile.RegisteredDevices();
    std::sort(drivers.begin(), drivers.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
    const QString title = QString::fromStdString("ASCOM " + deviceType_ + " Chooser");
    // Recorded with the listed identifiers, one per line; a script answers with one of them.
    QStringList ids;
    for (const auto& driver : drivers) ids << QString::fromStdString(driver.first);
    vb::DialogScript::Record({"Chooser", ids.join('\n'), title, 0});
    QString answer;
    if (vb::DialogScript::IsScripted()) {
        // When the script supplies no text, the choice counts as a cancel.
        if (!vb::DialogScript::TakeText(answer)) return {};
    } else {
        answer = AskUser(title, deviceType_, drivers, current);
    }
    // Only a listed driver can be chosen; anything else is a cancel.
    for (const auto& [id, description] : drivers)
        if (SameId(id, answer.toStdString())) return id;
    return {};
}

void RegisterChooser() {
    vb::ComponentFactory::Instance().Register(kChooserProgId,
                                              [] { return std::make_shared<Chooser>(); });
}

}  // namespace ascom
