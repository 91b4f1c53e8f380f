#include "config/SettingsStore.h"

#include "common/CheckedFileWriter.h"
#include "common/TextPathSizeHelpers.h"
#include "config/HotKeyText.h"
#include "config/SettingsValues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>

#include <QMap>

#include <limits>
#include <optional>

namespace {

std::optional<qint32> readInt(const QSettings& s, const QString& key)
{
    const auto n = ReadWholeNumber(s, key);
    if (!n || *n < std::numeric_limits<qint32>::min() || *n > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(*n);
}

bool readBool(const QSettings& s, const QString& key, bool fallback)
{
    const auto n = readInt(s, key);
    return n ? *n != 0 : fallback;
}

// Ports are kept in 16 bits: a value above 65535 keeps its low 16 bits. A
// negative number is no port at all and gives the default.
quint16 readPort(const QSettings& s, const QString& key, quint16 fallback)
{
    const auto n = readInt(s, key);
    if (!n || *n < 0)
        return fallback;
    return quint16(*n & 0xFFFF);
}

// Time-outs and idle times of 0 or less would make the engine give up at
// once or the keep-alive fire without pause: they give the default.
int readSeconds(const QSettings& s, const QString& key, int fallback)
{
    const auto n = readInt(s, key);
    return n && *n > 0 ? *n : fallback;
}

// A missing text reads as empty; one of another type fails.
std::optional<QString> readText(const QSettings& s, const QString& key)
{
    const QVariant v = s.value(key);
    if (!v.isValid())
        return QString();
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

QString readTextOr(const QSettings& s, const QString& key, const QString& fallback)
{
    const auto t = readText(s, key);
    return t ? *t : fallback;
}

void loadRoot(const QSettings& s, AppSettings& a)
{
    a.TrayIcon = readBool(s, QStringLiteral("TrayIcon"), false);
    a.FTPPort = readPort(s, QStringLiteral("FTPPort"), AppSettings::DefaultFTPPort);
    a.UseProxy = readBool(s, QStringLiteral("UseProxy"), false);
    a.Proxy = readTextOr(s, QStringLiteral("Proxy"), QString());
    a.ProxyPort = readPort(s, QStringLiteral("ProxyPort"), 0);
    // Active mode fails behind nearly every home router, so a new
    // installation starts passive; a stored value is kept.
    a.PassiveMode = readBool(s, QStringLiteral("PassiveMode"), true);
    a.TimeOut = readSeconds(s, QStringLiteral("TimeOut"), AppSettings::DefaultTimeOut);
    a.FTPIdle = readSeconds(s, QStringLiteral("FTPIdle"), AppSettings::DefaultFTPIdle);
    a.UpdateKeepAliveInterval();
    a.ImageLinks = readBool(s, QStringLiteral("ImageLinks"), true);
    a.ImageFiles = readTextOr(s, QStringLiteral("ImageFiles"), AppSettings::DefaultImageFiles());
    if (a.ImageFiles.isEmpty())
        a.ImageFiles = AppSettings::DefaultImageFiles();
    a.BinaryFiles = readTextOr(s, QStringLiteral("BinaryFiles"), AppSettings::DefaultBinaryFiles());
}

void loadMisc(QSettings& s, AppSettings& a)
{
    if (!s.childGroups().contains(QStringLiteral("Misc")))
        return;
    s.beginGroup(QStringLiteral("Misc"));
    a.BatchDownload = readBool(s, QStringLiteral("BatchDownload"), true);
    // Present but missing gives no hot key; a value of another type keeps it.
    if (const auto text = readText(s, QStringLiteral("TemplateHotKey")))
        a.TemplateHotKey = HotKeyFromText(*text);
    a.SiteManagerAutostart = readBool(s, QStringLiteral("SiteManagerAutostart"), false);
    if (const auto n = ReadWholeNumber(s, QStringLiteral("SimultaneousTransfers")))
        a.SimultaneousTransfers =
            int(qBound(qint64(1), qint64(*n), qint64(AppSettings::MaxSimultaneousTransfers)));
    s.endGroup();
}

void loadHistory(QSettings& s, AppSettings& a)
{
    if (!s.childGroups().contains(QStringLiteral("History")))
        return;
    s.beginGroup(QStringLiteral("History"));
    const qint32 count = readInt(s, QStringLiteral("HostList")).value_or(0);
    // Hosts 1..count in order. Walking the stored keys instead of counting up
    // to count keeps a corrupt, huge HostList from looping for ages.
    QMap<qint32, QString> hosts;
    const QLatin1String prefix("Host");
    for (const QString& key : s.childKeys()) {
        if (!key.startsWith(prefix) || key.size() == prefix.size() || key.at(prefix.size()) == u'0')
            continue;
        bool ok = false;
        const qint32 i = key.mid(prefix.size()).toInt(&ok, 10);
        if (!ok || i < 1 || i > count || QString::number(i) != key.mid(prefix.size()))
            continue;
        hosts.insert(i, readTextOr(s, key, QString()));
    }
    for (const QString& host : std::as_const(hosts))
        a.AddHost(host);
    s.endGroup();
}

// A file that did not parse cleanly (FormatError) is still read for what it
// holds and rewritten whole at the next save; only a store that cannot be
// reached or written at all counts as unreadable.
bool usable(const QSettings& s)
{
    return s.status() != QSettings::AccessError;
}

// Whether the settings are kept in a file of their own (not the registry).
bool isFileStore(const QSettings& s)
{
#ifdef Q_OS_WIN
    return s.format() != QSettings::NativeFormat;
#else
    Q_UNUSED(s);
    return true;
#endif
}

// QSettings writes through QSaveFile, whose commit() reports success when
// the last buffered block could not be flushed (a full disk), and then the
// object's status stays NoError. Its cache cannot be asked either: it holds
// what was meant to be written. So the file itself is read: it writes one
// line per key and ends every line, so a file cut short has fewer key lines
// or an unfinished last one.
QString fileShortfall(const QSettings& s)
{
    QFile file(s.fileName());
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    qsizetype keyLines = 0;
    for (const QByteArray& line : bytes.split('\n')) {
        if (!line.isEmpty() && !line.startsWith('[') && line.contains('='))
            ++keyLines;
    }
    const qsizetype keys = s.allKeys().size();
    if (keyLines == keys && (bytes.isEmpty() || bytes.endsWith('\n')))
        return QString();
    return QStringLiteral("the file holds %1 of %2 values (is the disk full?)").arg(keyLines).arg(keys);
}

// QSettings writes the top-level values of an INI file under a "[General]"
// header (a group really named so it writes as "[%General]"). Values before
// the first header are read as top-level values all the same, so the header
// is dropped and the values lead the file, as the top level of the registry
// holds them on Windows.
QByteArray withTopLevelFirst(const QByteArray& text)
{
    QList<QByteArray> lines = text.split('\n');
    qsizetype header = -1;
    for (qsizetype i = 0; i < lines.size() && header < 0; ++i) {
        if (lines.at(i).trimmed() == "[General]")
            header = i;
    }
    if (header < 0)
        return text;
    qsizetype end = header + 1;
    while (end < lines.size() && !lines.at(end).startsWith('['))
        ++end;
    QList<QByteArray> top = lines.mid(header + 1, end - header - 1);
    while (!top.isEmpty() && top.constLast().trimmed().isEmpty())
        top.removeLast();
    QList<QByteArray> groups = lines.mid(0, header) + lines.mid(end);
    while (!groups.isEmpty() && groups.constFirst().trimmed().isEmpty())
        groups.removeFirst();
    QByteArray result = top.join('\n');
    if (!groups.isEmpty())
        result += (top.isEmpty() ? QByteArray() : QByteArray("\n\n")) + groups.join('\n');
    else if (!result.isEmpty())
        result += '\n';
    return result;
}

// Rewrites the file with its top-level values first. A failed rewrite
// leaves the file QSettings wrote, which holds the same values.
void putTopLevelFirst(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray text = file.readAll();
    file.close();
    const QByteArray tidy = withTopLevelFirst(text);
    if (tidy != text)
        CheckedFileWriter::writeFile(fileName, tidy, CheckedFileWriter::SyncToDisk);
}

#ifdef Q_OS_UNIX
bool setMode(const QString& path, QFileDevice::Permissions mode)
{
    return QFile::permissions(path) == mode || QFile::setPermissions(path, mode);
}
#endif

} // namespace

bool SettingsStore::syncChecked(QSettings& s, QString* error)
{
    const bool checkFile = isFileStore(s) && s.group().isEmpty();
    QByteArray previous;
    if (checkFile) {
        QFile file(s.fileName());
        if (file.open(QIODevice::ReadOnly))
            previous = file.readAll();
    }
    s.sync();
    QString reason;
    if (!usable(s))
        reason = QStringLiteral("access denied or the folder cannot be written");
    else if (checkFile) {
        // Only this file's keys: with fallbacks on, allKeys() also holds the
        // system-wide settings (an installation's Security or Web values).
        const bool fallbacks = s.fallbacksEnabled();
        s.setFallbacksEnabled(false);
        reason = fileShortfall(s);
        s.setFallbacksEnabled(fallbacks);
    }
    if (reason.isEmpty()) {
        if (checkFile)
            putTopLevelFirst(s.fileName());
        tightenUserSettings(s.fileName());
        return true;
    }
    // The short file has already replaced the old one; put the old one
    // back when there is room for it.
    if (checkFile && !previous.isEmpty()) {
        if (CheckedFileWriter::writeFile(s.fileName(), previous, CheckedFileWriter::SyncToDisk))
            reason += QStringLiteral("; the previous settings were kept");
        else
            reason += QStringLiteral("; the previous settings could not be put back");
    }
    if (error)
        *error = QStringLiteral("The settings could not be written to %1: %2.")
                     .arg(QDir::toNativeSeparators(s.fileName()), reason);
    return false;
}

void SettingsStore::tightenUserSettings(const QString& fileName)
{
#ifdef Q_OS_UNIX
    // The file holds the site passwords: only its owner reads the folder
    // and the file. Made before QSettings first writes, the file keeps its
    // mode, as QSaveFile keeps a replaced file's permissions.
    const QString path = fileName.isEmpty() ? openUserSettings()->fileName() : fileName;
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!QFileInfo::exists(folder))
        QDir().mkpath(folder);
    setMode(folder, owner | QFileDevice::ExeOwner | QFileDevice::ReadUser | QFileDevice::WriteUser |
                        QFileDevice::ExeUser);
    if (!info.exists() && !info.isSymLink()) {
        QFile create(path);
        if (create.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            create.close();
    }
    if (QFileInfo(path).isFile())
        setMode(path, owner | QFileDevice::ReadUser | QFileDevice::WriteUser);
#else
    Q_UNUSED(fileName);
#endif
}

std::unique_ptr<QSettings> SettingsStore::openUserSettings()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Quillmark"), QStringLiteral("Quillmark"));
}

void SettingsStore::loadSettings(AppSettings& settings)
{
    tightenUserSettings();
    const auto s = openUserSettings();
    // A store that cannot be read leaves the options at their initial values.
    const bool readable = usable(*s);
    if (readable)
        loadRoot(*s, settings);

    if (TrimBlanksAndControls(settings.ImageFiles).isEmpty())
        settings.ImageFiles = AppSettings::DefaultImageFiles();
    if (TrimBlanksAndControls(settings.BinaryFiles).isEmpty())
        settings.BinaryFiles = AppSettings::DefaultBinaryFiles();

    if (readable) {
        loadMisc(*s, settings);
        loadHistory(*s, settings);
    }
    if (settings.FTPPort == 0)
        settings.FTPPort = AppSettings::DefaultFTPPort;
}

bool SettingsStore::saveSettings(const AppSettings& a, int fileListWidth, QString* error)
{
    tightenUserSettings();
    const auto s = openUserSettings();
    const auto flag = [](bool on) { return on ? 1 : 0; };
    s->setValue(QStringLiteral("TrayIcon"), flag(a.TrayIcon));
    s->setValue(QStringLiteral("FTPPort"), int(a.FTPPort));
    s->setValue(QStringLiteral("UseProxy"), flag(a.UseProxy));
    s->setValue(QStringLiteral("Proxy"), a.Proxy);
    s->setValue(QStringLiteral("ProxyPort"), int(a.ProxyPort));
    s->setValue(QStringLiteral("PassiveMode"), flag(a.PassiveMode));
    s->setValue(QStringLiteral("TimeOut"), a.TimeOut);
    s->setValue(QStringLiteral("FTPIdle"), a.FTPIdle);
    s->setValue(QStringLiteral("FileListWidth"), fileListWidth);
    s->setValue(QStringLiteral("ImageFiles"), a.ImageFiles);
    s->setValue(QStringLiteral("BinaryFiles"), a.BinaryFiles);
    s->setValue(QStringLiteral("ImageLinks"), flag(a.ImageLinks));

    s->beginGroup(QStringLiteral("Misc"));
    s->setValue(QStringLiteral("BatchDownload"), flag(a.BatchDownload));
    s->setValue(QStringLiteral("TemplateHotKey"), HotKeyToText(a.TemplateHotKey));
    s->setValue(QStringLiteral("SiteManagerAutostart"), flag(a.SiteManagerAutostart));
    s->setValue(QStringLiteral("SimultaneousTransfers"), a.SimultaneousTransfers);
    s->endGroup();

    // The history is rewritten whole; an empty one leaves no group at all.
    s->remove(QStringLiteral("History"));
    if (!a.HostHistory.isEmpty()) {
        s->beginGroup(QStringLiteral("History"));
        for (qsizetype i = 0; i < a.HostHistory.size(); ++i)
            s->setValue(QStringLiteral("Host") + QString::number(i + 1), a.HostHistory.at(i));
        s->setValue(QStringLiteral("HostList"), int(a.HostHistory.size()));
        s->endGroup();
    }
    return syncChecked(*s, error);
}

namespace {
const QString kPlainLoginServersKey = QStringLiteral("Misc/PlainLoginServers");
} // namespace

bool SettingsStore::saveHostHistory(const QStringList& hosts, QString* error)
{
    const std::unique_ptr<QSettings> s = openUserSettings();
    s->remove(QStringLiteral("History"));
    if (!hosts.isEmpty()) {
        s->beginGroup(QStringLiteral("History"));
        for (qsizetype i = 0; i < hosts.size(); ++i)
            s->setValue(QStringLiteral("Host") + QString::number(i + 1), hosts.at(i));
        s->setValue(QStringLiteral("HostList"), int(hosts.size()));
        s->endGroup();
    }
    return syncChecked(*s, error);
}

QStringList SettingsStore::plainLoginServers()
{
    const std::unique_ptr<QSettings> s = openUserSettings();
    const QVariant value = s->value(kPlainLoginServersKey);
    return value.canConvert<QStringList>() ? value.toStringList() : QStringList();
}

bool SettingsStore::addPlainLoginServer(const QString& server, QString* error)
{
    QStringList servers = plainLoginServers();
    if (servers.contains(server, Qt::CaseInsensitive))
        return true;
    servers.append(server);
    const std::unique_ptr<QSettings> s = openUserSettings();
    s->setValue(kPlainLoginServersKey, servers);
    return syncChecked(*s, error);
}
