/*
 * Asks the session bus to hold off the screen saver and releases that hold again by its cookie.
 * The request is answered later, so the wish, the outstanding call and the hold are tracked
 * separately. The reply handler compares them and undoes a hold that is no longer wanted.
 */
#include "ui/frame/screen_saver.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace cx::ui {

namespace {

QDBusMessage Call(const char* method) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                          QStringLiteral("/org/freedesktop/ScreenSaver"),
                                          QStringLiteral("org.freedesktop.ScreenSaver"),
                                          QString::fromLatin1(method));
}

}  // namespace

ScreenSaverInhibitor::~ScreenSaverInhibitor() {
    if (held_) {
        QDBusMessage release = Call("UnInhibit");
        release << cookie_;
        QDBusConnection::sessionBus().call(release, QDBus::NoBlock);
    }
}

void ScreenSaverInhibitor::Inhibit(bool on) {
    // Recorded before any early return, since the reply handler reads it.
    wanted_ = on;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    if (!on) {
        if (held_) {
            QDBusMessage release = Call("UnInhibit");
            release << cookie_;
            bus.call(release, QDBus::NoBlock);
            held_ = false;
        }
        return;
    }
    // One request at a time: on, off and on again before the reply still sends a single Inhibit,
    // and its hold is kept.
    if (held_ || pending_) return;
    QDBusMessage request = Call("Inhibit");
    request << QStringLiteral("cxseq") << QStringLiteral("Playing a song");
    pending_ = true;
    // Asynchronous, so that a slow service never holds up the start of playback.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(request), &context_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &context_,
                     [this](QDBusPendingCallWatcher* w) {
                         // Cleared on failure too, so a later call can ask again.
                         pending_ = false;
                         const QDBusPendingReply<uint32_t> reply = *w;
                         w->deleteLater();
                         if (reply.isError()) return;
                         cookie_ = reply.value();
                         held_ = true;
                         // Needs held_ and the cookie set first, or the release would be skipped.
                         if (!wanted_) Inhibit(false);  // playback stopped while we waited
                     });
}

}  // namespace cx::ui
