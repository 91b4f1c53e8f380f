/*
 * compute() starts from the temporary documents folder and replaces it only when every check for a
 * mirror passes, so each early return already carries a usable fallback. The server path is
 * decoded, shortened by mirroredPart() and split into names, which are all checked before any is
 * joined to the local folder.
 */
#include "documents/WorkingFolder.h"

#include "common/RemoteText.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>

namespace {

QString withSlash(const QString& folder)
{
    // An empty folder stays empty; adding a slash would turn it into the root folder.
    if (folder.isEmpty() || folder.endsWith(u'/'))
        return folder;
    return folder + u'/';
}

} // namespace

QString WorkingFolder::mirroredPart(const QString& remotePath, const QString& siteRemoteDir)
{
    QString path = remotePath;
    // Windows servers may report "C:/www" or "C:\www".
    if (path.size() >= 2 && path.at(0).isLetter() && path.at(1) == u':')
        path.remove(0, 2);
    // Only backslashes are stripped: "C:\www" becomes "www", while "C:/www" keeps its slash as
    // "/www". compute() ignores the difference because it drops empty parts.
    while (path.startsWith(u'\\'))
        path.remove(0, 1);
    const qsizetype dollar = siteRemoteDir.indexOf(u'$');
    // With "/home/u/$" the prefix is "/home/u/", so "/home/u/site/a" leaves "site/a". Anything
    // before the prefix is cut too. A "$" in first place gives no prefix, and a path without the
    // prefix stays whole.
    if (dollar > 0) {
        const QString prefix = siteRemoteDir.left(dollar);
        const qsizetype at = path.indexOf(prefix);
        if (at >= 0)
            path.remove(0, at + prefix.size());
    }
    return path;
}

QString WorkingFolder::documentsFolder(const QString& tempFolder)
{
    if (tempFolder.isEmpty())
        return QString();
    return withSlash(QDir::fromNativeSeparators(tempFolder)) + QStringLiteral("documents/");
}

WorkingFolder::Result WorkingFolder::compute(const Inputs& in)
{
    Result result;
    const QString temp = documentsFolder(in.TempFolder);
    result.folder = temp;
    if (!in.LocalBackup)
        return result;
    if (in.LocalDir.trimmed().isEmpty()) {
        result.refusal =
            QStringLiteral("The site keeps local copies but has no local folder; using the temporary folder");
        return result;
    }

    const QString remote = RemoteText::decode(in.CurrentRemoteDir);
    const QString part = mirroredPart(remote, in.RemoteDir);
    // Both separators split: a backslash inside a UNIX name would otherwise
    // become a folder level on Windows and a strange name elsewhere.
    const QStringList pieces = part.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts);
    // With no pieces left, as for the server's root, the mirror is the local folder itself.
    for (const QString& piece : pieces) {
        if (!RemoteText::isSafeLocalName(piece)) {
            result.refusal =
                QStringLiteral("The server folder %1 cannot be mirrored (the part \"%2\" is not a safe "
                               "local name); using the temporary folder")
                    .arg(remote, piece);
            return result;
        }
    }
    QString folder = withSlash(QDir::fromNativeSeparators(in.LocalDir));
    for (const QString& piece : pieces)
        folder += piece + u'/';
    // Reduce doubled separators the local folder itself may carry, but keep
    // a leading "//" (a network share).
    const bool share = folder.startsWith(QLatin1String("//"));
    // This also shortens a leading "//", so one slash is put back for a share: "//srv/data//a/"
    // becomes "/srv/data/a/" and then "//srv/data/a/".
    folder.replace(QRegularExpression(QStringLiteral("/{2,}")), QStringLiteral("/"));
    if (share)
        folder.prepend(u'/');
    result.folder = folder;
    result.mirrored = true;
    return result;
}
