/*
 * Turns the attributes and name items of SFTP replies into what is shown and compared: rows of a
 * folder listing, words for an answer, and a RemoteFileInfo. Rows and words share modifiedText,
 * which gives local time to the minute, while infoOf keeps UTC and full seconds. Size, time and
 * permissions are optional in SFTP, so each is read only after its flag was tested.
 */
#include "sftp/SftpEntries.h"

#include "common/FileKinds.h"
#include "common/RemoteText.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

namespace SftpEntries {

// The fixed English locale groups the digits alike on every system: 1234567 gives "1,234,567".
QString number(qint64 n)
{
    return QLocale(QLocale::English).toString(n);
}

QString modifiedText(quint32 mtime)
{
    // Rows of one folder often share their minute, and the conversion to
    // local time is the dearest part of a row: the last one is kept (per
    // thread, as rows are made on the session's worker).
    thread_local qint64 lastMinute = -1;
    thread_local QString lastText;
    // Seconds are cut off: an mtime of 125 falls in minute 2 and is converted as second 120. As
    // mtime is unsigned, no minute equals the initial -1, so the first call converts even for
    // mtime 0.
    const qint64 minute = qint64(mtime) / 60;
    if (minute != lastMinute) {
        lastText = QDateTime::fromSecsSinceEpoch(minute * 60, QTimeZone::systemTimeZone())
                       .toString(QStringLiteral("dd.MM.yyyy hh:mm"));
        lastMinute = minute;
    }
    return lastText;
}

QString permissionText(quint32 permissions)
{
    char out[10];
    const quint32 type = permissions & 0170000;
    // Types other than folder and link, devices for instance, show as '-' too.
    out[0] = type == 0040000 ? 'd' : type == 0120000 ? 'l' : '-';
    const char* rwx = "rwx";
    // The mask walks from the owner's read bit down to the others' execute bit, so 0644 gives
    // "rw-r--r--".
    for (int i = 0; i < 9; ++i)
        out[1 + i] = (permissions & (0400u >> i)) ? rwx[i % 3] : '-';
    // These bits share the place of an execute bit, so this must run after the loop: a lower-case
    // letter means execute is set too, a capital that it is not. 04755 gives "rwsr-xr-x", 04644
    // "rwSr--r--".
    const auto special = [&](quint32 bit, int pos, char letter) {
        if (permissions & bit)
            out[pos] = out[pos] == '-' ? char(letter - ('a' - 'A')) : letter;
    };
    special(04000, 3, 's');
    special(02000, 6, 's');
    special(01000, 9, 't');
    // The length is needed, as out has no closing zero.
    return QString::fromLatin1(out, 10);
}

QString answerWords(const Sftp::Attributes& a)
{
    QStringList words;
    if (a.isFolder())
        words << QStringLiteral("folder");
    else if (a.isLink())
        words << QStringLiteral("link");
    else if (a.has(Sftp::Attributes::HasSize))
        words << number(qint64(a.size)) + QStringLiteral(" bytes");
    // Four octal digits with the file type masked off, such as "0644".
    if (a.has(Sftp::Attributes::HasPermissions))
        words << QStringLiteral("%1").arg(a.permissions & 07777, 4, 8, QLatin1Char('0'));
    if (a.has(Sftp::Attributes::HasTimes))
        words << modifiedText(a.mtime);
    return words.join(QStringLiteral(", "));
}

namespace {

// The owner and group columns of a long name such as
// "-rw-r--r--    1 web      users        1234 Jan 15 12:34 a.html".
// A folder's rows name the same few accounts: the texts of the last ones
// are shared (per thread, as rows are made on the session's worker).
bool ownerAndGroup(const QByteArray& longName, QString& owner, QString& group)
{
    // Views into longName, which spare a copy of the columns that are not used.
    QByteArrayView columns[4];
    int found = 0;
    qsizetype at = 0;
    const qsizetype n = longName.size();
    while (found < 4 && at < n) {
        while (at < n && (longName.at(at) == ' ' || longName.at(at) == '\t'))
            ++at;
        const qsizetype start = at;
        while (at < n && longName.at(at) != ' ' && longName.at(at) != '\t')
            ++at;
        if (at > start)
            columns[found++] = QByteArrayView(longName).sliced(start, at - start);
    }
    // A first column that is not 10 characters long is taken as another format. Owner and group
    // then stay untouched, and entryOf can fall back to the numbers.
    if (found < 4 || columns[0].size() != 10)
        return false;
    thread_local QByteArray lastOwner, lastGroup;
    thread_local QString lastOwnerText, lastGroupText;
    if (columns[2] != lastOwner) {
        lastOwner = columns[2].toByteArray();
        lastOwnerText = RemoteText::decode(lastOwner);
    }
    if (columns[3] != lastGroup) {
        lastGroup = columns[3].toByteArray();
        lastGroupText = RemoteText::decode(lastGroup);
    }
    owner = lastOwnerText;
    group = lastGroupText;
    return true;
}

} // namespace

RemoteEntry entryOf(const Sftp::NameItem& item, const QStringList& binaryExtensions)
{
    const Sftp::Attributes& a = item.attributes;
    RemoteEntry e;
    e.RawName = item.name;
    e.Name = RemoteText::decode(item.name);
    if (a.isFolder()) {
        e.Kind = RemoteEntry::kindFolder();
        e.Icon = IconFolder;
    } else if (a.isLink()) {
        e.Kind = RemoteEntry::kindLink();
        e.Icon = IconLink;
        e.SubItemCount = 8;
    } else {
        e.Kind = RemoteEntry::kindFile();
        // The test needs the decoded name, so e.Name must be set before.
        e.Icon = IsBinaryExtension(e.Name, binaryExtensions) ? IconBinary : IconFile;
    }
    if (a.has(Sftp::Attributes::HasSize)) {
        // Plain digits without grouping, unlike number().
        e.RawSize = QString::number(a.size);
        e.ShowsSize = true;
    }
    if (a.has(Sftp::Attributes::HasTimes))
        e.Modified = modifiedText(a.mtime);
    if (a.has(Sftp::Attributes::HasPermissions))
        e.Attributes = permissionText(a.permissions);
    // The long name comes first because it carries names; uid and gid serve only when it cannot be
    // split.
    if (!ownerAndGroup(item.longName, e.Owner, e.Group) && a.has(Sftp::Attributes::HasOwner)) {
        e.Owner = QString::number(a.uid);
        e.Group = QString::number(a.gid);
    }
    return e;
}

QString linkTargetText(const QByteArray& target, bool folder)
{
    QString text = RemoteText::decode(target);
    // The slash marks a folder and is not doubled: "docs" becomes "docs/", "docs/" stays.
    if (folder && !text.endsWith(u'/'))
        text += u'/';
    return text;
}

RemoteFileInfo infoOf(const Sftp::Attributes& a)
{
    RemoteFileInfo info;
    info.exists = true;
    // The kind comes from the type bits of the permissions, so without them neither mode nor kind
    // is marked as known.
    if (a.has(Sftp::Attributes::HasPermissions)) {
        info.mode = int(a.permissions & 07777);
        info.known |= RemoteFileInfo::Mode;
        info.kind = a.isFolder() ? RemoteFileInfo::Kind::Folder
                    : a.isLink() ? RemoteFileInfo::Kind::Link
                                 : RemoteFileInfo::Kind::File;
        info.known |= RemoteFileInfo::KindField;
    }
    // The size a server gives for a folder or link is not that of a file's content, so it stays
    // unknown.
    if (a.has(Sftp::Attributes::HasSize) && !a.isFolder() && !a.isLink()) {
        info.size = qint64(a.size);
        info.known |= RemoteFileInfo::Size;
    }
    if (a.has(Sftp::Attributes::HasTimes)) {
        info.modified = QDateTime::fromSecsSinceEpoch(qint64(a.mtime), QTimeZone::utc());
        info.known |= RemoteFileInfo::Time;
    }
    return info;
}

} // namespace SftpEntries
