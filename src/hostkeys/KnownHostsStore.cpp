#include "hostkeys/KnownHostsStore.h"

#include "common/CheckedFileWriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QStandardPaths>

#include <optional>

namespace {

enum class Marker { None, Revoked };

struct Line
{
    Marker marker = Marker::None;
    QByteArray hosts;
    qsizetype hostsStart = 0, hostsEnd = 0; // the host field's place in the raw line
    QByteArray type;
    QByteArray blob;
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// The next whitespace-separated field of text from pos on; pos ends after it.
QByteArray nextField(const QByteArray& text, qsizetype& pos, qsizetype* start = nullptr)
{
    while (pos < text.size() && isBlank(text.at(pos)))
        ++pos;
    const qsizetype begin = pos;
    while (pos < text.size() && !isBlank(text.at(pos)))
        ++pos;
    if (start)
        *start = begin;
    return text.mid(begin, pos - begin);
}

std::optional<QByteArray> strictBase64(const QByteArray& text)
{
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return decoded.decoded;
}

// The type name a key blob begins with (an SSH string: 32-bit length, bytes).
QByteArray blobType(const QByteArray& blob)
{
    if (blob.size() < 4)
        return {};
    const quint32 length = (quint32(quint8(blob.at(0))) << 24) | (quint32(quint8(blob.at(1))) << 16) |
                           (quint32(quint8(blob.at(2))) << 8) | quint32(quint8(blob.at(3)));
    if (length == 0 || length > quint32(blob.size() - 4))
        return {};
    return blob.mid(4, qsizetype(length));
}

// One line of a known_hosts file, or nothing for a comment, a line of
// another kind (@cert-authority, an unknown marker) or one that cannot be
// read (too few fields, bad base64, a key whose blob names another type).
std::optional<Line> parseLine(const QByteArray& raw)
{
    Line line;
    qsizetype pos = 0;
    qsizetype start = 0;
    QByteArray field = nextField(raw, pos, &start);
    if (field.isEmpty() || field.startsWith('#'))
        return std::nullopt;
    if (field.startsWith('@')) {
        if (field != "@revoked")
            return std::nullopt;
        line.marker = Marker::Revoked;
        field = nextField(raw, pos, &start);
    }
    line.hosts = field;
    line.hostsStart = start;
    line.hostsEnd = pos;
    line.type = nextField(raw, pos);
    const QByteArray key = nextField(raw, pos);
    if (line.hosts.isEmpty() || line.type.isEmpty() || key.isEmpty())
        return std::nullopt;
    const auto blob = strictBase64(key);
    if (!blob || blobType(*blob) != line.type)
        return std::nullopt;
    line.blob = *blob;
    return line;
}

// OpenSSH's patterns: "*" any run of characters, "?" any one.
bool globMatches(const char* pattern, const char* text)
{
    for (;;) {
        if (*pattern == '\0')
            return *text == '\0';
        if (*pattern == '*') {
            while (*pattern == '*')
                ++pattern;
            if (*pattern == '\0')
                return true;
            for (; *text != '\0'; ++text)
                if (globMatches(pattern, text))
                    return true;
            return false;
        }
        if (*text == '\0')
            return false;
        if (*pattern != '?' && *pattern != *text)
            return false;
        ++pattern;
        ++text;
    }
}

// "|1|<base64 salt>|<base64 HMAC-SHA1 of the name keyed by the salt>".
bool hashedMatches(const QByteArray& field, const QByteArray& name)
{
    const QList<QByteArray> parts = field.mid(3).split('|');
    if (parts.size() != 2)
        return false;
    const auto salt = strictBase64(parts.at(0));
    const auto hash = strictBase64(parts.at(1));
    if (!salt || !hash || salt->size() != 20 || hash->size() != 20)
        return false;
    return QMessageAuthenticationCode::hash(name, *salt, QCryptographicHash::Sha1) == *hash;
}

bool isHashed(const QByteArray& field)
{
    return field.startsWith("|1|");
}

// Whether a host field names name: a hash of it, or a list of patterns of
// which one matches and no negated one does.
bool hostsMatch(const QByteArray& field, const QByteArray& name)
{
    if (isHashed(field))
        return hashedMatches(field, name);
    bool matched = false;
    for (const QByteArray& entry : field.split(',')) {
        const bool negated = entry.startsWith('!');
        const QByteArray pattern = (negated ? entry.mid(1) : entry).toLower();
        if (pattern.isEmpty() || !globMatches(pattern.constData(), name.constData()))
            continue;
        if (negated)
            return false;
        matched = true;
    }
    return matched;
}

struct FileLines
{
    QString path;
    bool own = false;
    QList<std::pair<int, Line>> lines; // line number, line
};

FileLines readFile(const QString& path, bool own)
{
    FileLines result{path, own, {}};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const QList<QByteArray> raw = file.readAll().split('\n');
    for (int i = 0; i < raw.size(); ++i)
        if (const auto line = parseLine(raw.at(i)))
            result.lines.append({i + 1, *line});
    return result;
}

KnownHostsStore::RecordedKey recorded(const FileLines& file, int number, const Line& line)
{
    return {line.type, line.blob, file.path, number, file.own};
}

// A line of the program's file without the host name, or nothing when the
// line named that host alone. Patterns are left alone: they were written by
// hand, and the new entry overrides them anyway.
std::optional<QByteArray> withoutHost(const QByteArray& raw, const QByteArray& name)
{
    const auto line = parseLine(raw);
    if (!line || line->marker != Marker::None)
        return raw;
    if (isHashed(line->hosts))
        return hashedMatches(line->hosts, name) ? std::nullopt : std::optional<QByteArray>(raw);
    QList<QByteArray> kept;
    bool removed = false;
    for (const QByteArray& entry : line->hosts.split(',')) {
        if (entry.toLower() == name)
            removed = true;
        else
            kept.append(entry);
    }
    if (!removed)
        return raw;
    if (kept.isEmpty())
        return std::nullopt;
    return raw.left(line->hostsStart) + kept.join(',') + raw.mid(line->hostsEnd);
}

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

QString KnownHostsStore::RecordedKey::fingerprint() const
{
    SshHostKey key;
    key.type = type;
    key.blob = blob;
    return key.fingerprint();
}

KnownHostsStore::KnownHostsStore(const QString& ownFile, const QStringList& readOnlyFiles)
    : m_ownFile(ownFile), m_readOnlyFiles(readOnlyFiles)
{
}

QString KnownHostsStore::defaultOwnFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/known_hosts");
}

QStringList KnownHostsStore::defaultReadOnlyFiles()
{
    return {QDir::homePath() + QStringLiteral("/.ssh/known_hosts"),
            QStringLiteral("/etc/ssh/ssh_known_hosts")};
}

QByteArray KnownHostsStore::lookupName(const QString& host, quint16 port)
{
    const QByteArray name = host.toLower().toUtf8();
    if (port == 22)
        return name;
    return '[' + name + "]:" + QByteArray::number(port);
}

KnownHostsStore::Result KnownHostsStore::check(const SshHostKey& key) const
{
    const QByteArray name = lookupName(key.host, key.port);
    QList<FileLines> files{readFile(m_ownFile, true)};
    for (const QString& path : m_readOnlyFiles)
        files.append(readFile(path, false));

    Result result;
    QList<RecordedKey> own, others;
    for (const FileLines& file : std::as_const(files)) {
        for (const auto& [number, line] : file.lines) {
            if (!hostsMatch(line.hosts, name))
                continue;
            // A revocation holds whatever another file says of the host.
            if (line.marker == Marker::Revoked) {
                if (line.blob == key.blob)
                    return {Verdict::Revoked, {recorded(file, number, line)}};
                continue;
            }
            (file.own ? own : others).append(recorded(file, number, line));
        }
    }
    result.recorded = own.isEmpty() ? others : own;
    if (result.recorded.isEmpty())
        return result;
    result.verdict = Verdict::Changed;
    for (const RecordedKey& r : std::as_const(result.recorded))
        if (r.blob == key.blob)
            result.verdict = Verdict::Known;
    return result;
}

QList<QByteArray> KnownHostsStore::recordedTypes(const QString& host, quint16 port) const
{
    const QByteArray name = lookupName(host, port);
    QList<QByteArray> types;
    QStringList paths{m_ownFile};
    paths += m_readOnlyFiles;
    for (int i = 0; i < paths.size(); ++i) {
        const FileLines file = readFile(paths.at(i), i == 0);
        for (const auto& [number, line] : file.lines)
            if (line.marker == Marker::None && !types.contains(line.type) && hostsMatch(line.hosts, name))
                types.append(line.type);
    }
    return types;
}

bool KnownHostsStore::add(const SshHostKey& key, QString* error)
{
    return rewriteOwnFile(key, false, error);
}

bool KnownHostsStore::replace(const SshHostKey& key, QString* error)
{
    return rewriteOwnFile(key, true, error);
}

bool KnownHostsStore::rewriteOwnFile(const SshHostKey& key, bool dropOldLines, QString* error)
{
    if (!key.isValid() || key.host.isEmpty())
        return fail(error, QStringLiteral("No host key to record."));
    // Every line of the file stays (comments, lines of other hosts, lines
    // this version cannot read): a file that exists but cannot be read is
    // never replaced by one holding only the new line.
    QByteArray old;
    QFile current(m_ownFile);
    if (current.exists()) {
        if (!current.open(QIODevice::ReadOnly))
            return fail(error, QStringLiteral("Cannot read file \"%1\": %2")
                                   .arg(QDir::toNativeSeparators(m_ownFile), current.errorString()));
        old = current.readAll();
        if (current.error() != QFileDevice::NoError)
            return fail(error, QStringLiteral("Cannot read file \"%1\": %2")
                                   .arg(QDir::toNativeSeparators(m_ownFile), current.errorString()));
        current.close();
    }
    const QByteArray name = lookupName(key.host, key.port);
    QByteArray text;
    QList<QByteArray> lines = old.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QByteArray& line : std::as_const(lines)) {
        const std::optional<QByteArray> kept = dropOldLines ? withoutHost(line, name) : line;
        if (kept)
            text += *kept + '\n';
    }
    text += name + ' ' + key.type + ' ' + key.blob.toBase64() + '\n';

    const QString folder = QFileInfo(m_ownFile).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(error,
                    QStringLiteral("Cannot create folder \"%1\".").arg(QDir::toNativeSeparators(folder)));
    CheckedFileWriter writer(m_ownFile, CheckedFileWriter::SyncToDisk);
    // Private before the first byte goes in, and so when it takes the name.
    if (!writer.open() ||
        !static_cast<QFileDevice*>(writer.device())
             ->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        !writer.write(text) || !writer.commit(text.size()))
        return fail(error, writer.errorString());
    return true;
}
