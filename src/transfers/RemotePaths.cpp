/*
 * Works on path bytes alone, without asking the server; resolve() uses join() to put a relative
 * location below the current folder.
 */
#include "transfers/RemotePaths.h"

#include <QList>

namespace RemotePaths {

QByteArray join(const QByteArray& folder, const QByteArray& name)
{
    if (folder.isEmpty())
        return name;
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

QByteArray resolve(const QByteArray& currentDir, const QByteArray& typed)
{
    const QByteArray whole =
        typed.startsWith('/') ? typed : join(currentDir.isEmpty() ? "/" : currentDir, typed);
    QList<QByteArray> pieces;
    for (const QByteArray& piece : whole.split('/')) {
        if (piece.isEmpty() || piece == ".")
            continue;
        if (piece == "..") {
            // At the root ".." has nothing to remove and is dropped: "../../x" typed in "/pub"
            // gives "/x".
            if (!pieces.isEmpty())
                pieces.removeLast();
            continue;
        }
        pieces.append(piece);
    }
    return '/' + pieces.join('/');
}

bool isSameOrBelow(const QByteArray& path, const QByteArray& folder)
{
    if (path == folder)
        return true;
    // The closing "/" keeps "/pub2" from counting as below "/pub".
    const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
    return path.startsWith(prefix);
}

} // namespace RemotePaths
