/*
 * LocalFolder must end with a separator, because localPath() adds none.
 */
#include "documents/ui/TMyTab.h"

TMyTab::TMyTab(QWidget* parent) : QWidget(parent) {}

QString TMyTab::localPath() const
{
    return LocalFolder + FileName;
}
