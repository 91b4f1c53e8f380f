#pragma once
// Local files on the system clipboard, as file managers exchange them: the
// files' addresses, with "copy" or "cut" in the GNOME form that most Linux
// file managers read.

#include <QString>
#include <QStringList>

class QMimeData;

namespace LocalFileClipboard {

// The clipboard contents for paths (cut: the files move when pasted).
QMimeData* mimeFor(const QStringList& paths, bool cut);
// The local files on the clipboard and whether they were cut.
QStringList pathsIn(const QMimeData* mime, bool* cut = nullptr);

} // namespace LocalFileClipboard
