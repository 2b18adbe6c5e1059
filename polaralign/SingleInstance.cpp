/*
 * Keeps one running copy per user through a local socket named in the user's runtime folder.
 * ActivatePreviousInstance tries to connect first: if the connection succeeds, another copy is
 * listening, so this copy shows a message, sends the front request and returns true. If no
 * connection is made within two seconds, this copy becomes the listener. The server lives in a
 * function-local owner until StopInstanceListener closes it.
 */
#include "polaralign/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <memory>

#include <unistd.h>

#include "common/modFile_IO.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/VbForm.h"

namespace brindlecourt {

namespace {
// What a second copy sends; anything else is ignored.
constexpr const char* kBringToFront = "front\n";
// How long a connection or a write to the first copy may take, milliseconds.
constexpr int kChannelMs = 2000;

// Owns the server so it outlives Listen; it is null before listening and after
// StopInstanceListener.
std::unique_ptr<QLocalServer>& Listener() {
    static std::unique_ptr<QLocalServer> server;
    return server;
}

void BringMainWindowToFront() {
    vb::VbForm* main = vb::Forms::Find("frmMain");
    if (!main || !main->IsLoaded()) return;
    // A minimized window is restored first, because raising it alone would leave it minimized.
    if (main->isMinimized()) main->showNormal();
    main->raise();
    main->activateWindow();
}

void Listen() {
    auto server = std::make_unique<QLocalServer>();
    // Only this user may connect.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(InstanceChannelName());  // a copy that ended without closing
    // If listening fails, this copy runs on without a listener, and later starts are not
    // redirected to it.
    if (!server->listen(InstanceChannelName())) return;
    QLocalServer* s = server.get();
    QObject::connect(s, &QLocalServer::newConnection, s, [s] {
        while (QLocalSocket* peer = s->nextPendingConnection()) {
            QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            QObject::connect(peer, &QLocalSocket::readyRead, peer, [peer] {
                if (peer->readAll() == kBringToFront) BringMainWindowToFront();
            });
        }
    });
    Listener() = std::move(server);
}
}  // namespace

QString InstanceChannelName() {
    const QString folder =
        UserRuntimeFolder(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    // Putting the uid in the name gives each user a distinct channel.
    return QDir(folder).filePath("brindlecourt-" + QString::number(getuid()) + ".instance");
}

bool ActivatePreviousInstance() {
    QLocalSocket first;
    first.connectToServer(InstanceChannelName());
    if (!first.waitForConnected(kChannelMs)) {
        Listen();
        return false;
    }
    // The message box comes before the write, so the first copy is raised only after the user
    // closes the box.
    vb::MsgBox("Brindlecourt is already running", vb::vbOKOnly, "Brindlecourt");
    first.write(kBringToFront);
    // The write is awaited before disconnecting so the request gets time to leave.
    first.waitForBytesWritten(kChannelMs);
    first.disconnectFromServer();
    return true;
}

void StopInstanceListener() {
    if (!Listener()) return;
    Listener()->close();
    Listener().reset();
}

}  // namespace brindlecourt
