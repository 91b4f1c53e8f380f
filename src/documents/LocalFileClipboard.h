#pragma once
// Local files on the system clipboard, as file managers exchange them: the
// files' addresses, with "copy" or "cut" in the GNOME form that most Linux
// file managers read; and the paste of such files into a folder.

#include <QString>
#include <QStringList>
#include <functional>

class QMimeData;

namespace LocalFileClipboard {

// The clipboard contents for paths (cut: the files move when pasted).
QMimeData* mimeFor(const QStringList& paths, bool cut);
// The local files on the clipboard and whether they were cut.
QStringList pathsIn(const QMimeData* mime, bool* cut = nullptr);

// Copies (or, cut, moves) each path into folder. A name that exists there is
// replaced only when replace(name) says so. A file is copied under a
// temporary name and its size checked before it takes its name, so a failed
// copy never leaves a half file or destroys the one it would replace; a
// moved file's source goes only after its copy is complete. Folders are
// copied with their contents. Returns the number of entries placed; errors
// are collected in *errors.
int pasteInto(const QStringList& paths, const QString& folder, bool cut,
              const std::function<bool(const QString& name)>& replace, QStringList* errors);

} // namespace LocalFileClipboard
