/*
 * Inserts a picture tag for a remote file into the current document's editor. insert() first
 * checks that an editor is there, then, if the name and the session allow it, downloads the file
 * to the temporary folder, takes the width and height from it where the tag wants them, and
 * replaces the selection with the tag. The transfer may change the tabs, so the current tab is
 * looked up again before the editor is touched.
 */
#include "documents/ui/ImageTagInserter.h"

#include "common/MainWindowState.h"
#include "common/TextPathSizeHelpers.h"
#include "common/UserDialogs.h"
#include "documents/ImageTag.h"
#include "documents/ui/DocumentEditor.h"
#include "documents/ui/DocumentTab.h"
#include "documents/ui/DocumentTabs.h"
#include "remote/RemoteEntry.h"
#include "remote/RemoteSession.h"

#include <QFile>
#include <QImageReader>

namespace {
// A server's name becomes a local file name only when it cannot leave the folder.
bool safeLocalName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(u'/') && !name.contains(u'\\');
}
} // namespace

bool ImageTagInserter::insert(const RemoteEntry& row)
{
    DocumentTab* tab = m_tabs.current();
    if (!tab || tab->IsPicture || !tab->Editor)
        return false;
    // Other names get a tag with 0 x 0 passed as the size, and for them a failed or skipped
    // download does not stop the insertion.
    const bool measure = ImageTagReadsSize(row.Name);
    int width = 0;
    int height = 0;
    if (safeLocalName(row.Name) && m_state.activityState() == ActivityState::Idle && !m_session.isBusy()) {
        const QString local = AddTrailingPathSeparator(m_state.TempFolder) + row.Name;
        m_state.setActivityState(ActivityState::SingleTransfer);
        const bool fetched = m_session.get(row.RawName, local, TransferOptions()).ok();
        m_state.setActivityState(ActivityState::Idle);
        if (measure) {
            QImageReader reader(local);
            QSize size = fetched ? reader.size() : QSize();
            // A reader that cannot tell the size says 0 x 0 or nothing.
            if (fetched && size.isEmpty())
                size = reader.read().size();
            QFile::remove(local);
            if (size.isEmpty()) {
                QString message = QStringLiteral("Cannot read the picture %1.").arg(row.Name);
                if (fetched)
                    message += u'\n' + reader.errorString();
                UserDialogs::instance()->inform(message, UserDialogs::Error);
                return false;
            }
            width = size.width() & 0xFFFF;
            height = size.height() & 0xFFFF;
        }
    } else if (measure) {
        return false;
    }
    // The document may have gone while the picture came in.
    tab = m_tabs.current();
    if (!tab || tab->IsPicture || !tab->Editor)
        return false;
    DocumentEditor* editor = tab->Editor;
    // Read before the replacement, which moves the caret: with positions 10 to 15 selected, the
    // caret ends at 10, in front of the tag.
    const long caret = editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
    editor->replaceSelectedText(ImageTagText(row.Name, width, height));
    editor->SendScintilla(QsciScintillaBase::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(caret));
    return true;
}
