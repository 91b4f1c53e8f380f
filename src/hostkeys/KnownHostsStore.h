#pragma once
// The host keys the user's SSH setup and this program have recorded, in
// OpenSSH's known_hosts format: the user's ~/.ssh/known_hosts and the
// system's /etc/ssh/ssh_known_hosts, which are only read, and the program's
// own file in its data folder, the only one ever written (mode 0600, whole,
// checked, and put in place by one rename).
//
// Understood: plain and hashed ("|1|salt|hmac") host fields, comma-separated
// host lists, "[host]:port" for ports other than 22, "*" and "?" patterns,
// "!" negation, "@revoked" (the key is refused wherever it is offered). Lines
// with "@cert-authority" (certificates are not used) and lines that cannot
// be read are skipped, as OpenSSH does.
//
// The program's file takes precedence: when it holds a key for a host and
// port, the other files' keys for them are not consulted, so a key the user
// replaced here is not reported as changed because of an older line there.
// The files are read at each question, so edits made meanwhile count.

#include "hostkeys/SshHostKey.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class KnownHostsStore
{
public:
    enum class Verdict {
        Known,   // a recorded key of the host is the one offered
        Unknown, // nothing is recorded for the host and port
        Changed, // keys are recorded, but not this one (another key of its
                 // type, or none of the recorded types was offered)
        Revoked, // an @revoked line names the offered key
    };

    // One line's key, with where it was read.
    struct RecordedKey
    {
        QByteArray type;
        QByteArray blob;
        QString file;
        int line = 0;
        bool ownFile = false;
        QString fingerprint() const;
    };

    struct Result
    {
        Verdict verdict = Verdict::Unknown;
        // The keys recorded for the host that decided the verdict (for
        // Revoked: the @revoked line).
        QList<RecordedKey> recorded;
    };

    // The program's file (below the data folder) and the read-only files.
    explicit KnownHostsStore(const QString& ownFile = defaultOwnFile(),
                             const QStringList& readOnlyFiles = defaultReadOnlyFiles());

    static QString defaultOwnFile();
    static QStringList defaultReadOnlyFiles();
    QString ownFile() const { return m_ownFile; }

    Result check(const SshHostKey& key) const;
    // The types recorded for host and port, the program's file first, each once.
    QList<QByteArray> recordedTypes(const QString& host, quint16 port) const;

    // Adds the key for its host and port to the program's file.
    bool add(const SshHostKey& key, QString* error = nullptr);
    // Removes the program's lines that name this host and port (by name or
    // hash, not by pattern) and adds the key; the read-only files keep
    // their lines, which the program's entry now overrides.
    bool replace(const SshHostKey& key, QString* error = nullptr);

    // How known_hosts names host on port: "host", or "[host]:port" for a
    // port other than 22; lower case, as OpenSSH looks it up.
    static QByteArray lookupName(const QString& host, quint16 port);

private:
    bool rewriteOwnFile(const SshHostKey& key, bool dropOldLines, QString* error);

    QString m_ownFile;
    QStringList m_readOnlyFiles;
};
