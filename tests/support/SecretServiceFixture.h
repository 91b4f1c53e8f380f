#pragma once
// A private Secret Service for tests: a session D-Bus (dbus-daemon) and
// gnome-keyring-daemon with an unlocked login keyring in a fresh folder, for
// the life of the object. The test process's DBUS_SESSION_BUS_ADDRESS points
// at that bus while the fixture lives, so nothing reaches the user's own
// keychain. When either program is missing or does not start, isRunning()
// is false and errorString() says why (tests skip with it).

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class SecretServiceFixture
{
public:
    SecretServiceFixture();
    ~SecretServiceFixture();
    SecretServiceFixture(const SecretServiceFixture&) = delete;
    SecretServiceFixture& operator=(const SecretServiceFixture&) = delete;

    bool isRunning() const { return m_error.isEmpty(); }
    QString errorString() const { return m_error; }

    // secret-tool's view of the stored password with these attributes (as
    // QtKeychain's Secret Service backend writes them: "server" is the
    // service, "user" the key); empty when there is none.
    QByteArray lookup(const QString& service, const QString& key) const;

private:
    bool startBus();
    bool startKeyring();
    QProcessEnvironment environment() const;

    QTemporaryDir m_dir;
    QProcess m_bus;
    QString m_address;
    QByteArray m_oldAddress;
    bool m_hadAddress = false;
    QString m_error;
};
