#pragma once
// What Kestrava's drivers for other programs ("Kestrava.Focuser", "Kestrava.Telescope")
// share: one object of a Kestrava hub class on the user's session bus (the bus starts
// Kestrava when it is not running), its members called and their error replies raised again
// as the errors they were, with their number, source and text. The object is released when
// the link is dropped.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace ascom {

class KestravaHubLink {
  public:
    // Creates an object of the class that the identifier names ("Kestrava.Telescope");
    // raises the error of a failed creation.
    explicit KestravaHubLink(const char* progId);
    ~KestravaHubLink();
    KestravaHubLink(const KestravaHubLink&) = delete;
    KestravaHubLink& operator=(const KestravaHubLink&) = delete;

    // Calls a member of the object (its bus name, "get_Position"), waiting as long as the
    // member takes; the reply, or the reply's error raised.
    QDBusMessage Call(const char* member, const QVariantList& arguments = {});
    // A member's one result.
    QVariant Get(const char* member, const QVariantList& arguments = {});

  private:
    QDBusMessage CallAt(const QString& path, const QString& interface, const char* member,
                        const QVariantList& arguments);
    // The program's name on the bus: the one that made the object, once it has.
    QString Destination() const;

    QDBusConnection bus_;
    QString source_;     // the identifier: the source of the bus's own errors
    QString interface_;  // org.kestrava.Kestrava.<Class>
    QString path_;
    QString program_;  // the unique bus name of the program that made the object
};

}  // namespace ascom
