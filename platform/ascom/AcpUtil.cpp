/*
 * Every AcpUtil shares one function-local Session, so whatever any object's console prints can be
 * read back through SharedSession().lines.
 */
#include "platform/ascom/AcpUtil.h"

namespace ascom {

AcpUtil::Session& AcpUtil::SharedSession() {
    static Session s;
    return s;
}

void AcpUtil::PrintLine(const std::string& text) {
    // A set consoleFails raises before the text is stored, so a failed line is never recorded.
    if (SharedSession().consoleFails)
        vb::Raise(vb::kErrObjectNotSet, kAcpUtilProgId, "The console is not available");
    SharedSession().lines.push_back(text);
}

void RegisterAcpUtil() {
    auto& factory = vb::ComponentFactory::Instance();
    factory.Register(kAcpUtilProgId, [] { return std::make_shared<AcpUtil>(); });
    factory.SetInstalled(kAcpUtilProgId, false);
}

}  // namespace ascom
