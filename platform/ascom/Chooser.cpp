#include "platform/ascom/Chooser.h"

#include "platform/ascom/Profile.h"
#include "platform/vb/Dialogs.h"

namespace ascom {

std::string Chooser::Choose(const std::string& current) {
    Profile profile;
    profile.SetDeviceType(deviceType_);
    QString prompt =
        QString::fromStdString("Type the identifier of the " + deviceType_ + " driver to use:");
    for (const auto& [id, description] : profile.RegisteredDevices())
        prompt += QString::fromStdString("\n  " + id + "  (" + description + ")");
    const QString title = QString::fromStdString("ASCOM " + deviceType_ + " Chooser");
    return vb::InputBox(prompt, title, QString::fromStdString(current)).trimmed().toStdString();
}

void RegisterChooser() {
    vb::ComponentFactory::Instance().Register(kChooserProgId,
                                              [] { return std::make_shared<Chooser>(); });
}

}  // namespace ascom
